import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { formatPercent } from "@/lib/format";
import { kindShares } from "@/lib/kinds";
import type { TreemapAnswer } from "@/lib/types";
import { ColourSwitch, GrowthLegend, type MapColours } from "./growth-legend";

/**
 * The kinds of files the map's colours stand for, with each kind's share of the folder; or,
 * `byGrowth`, the steps of growth since the earlier scan. `onColours` offers the switch
 * between the two (while the tree is compared).
 */
export function MapLegend({
  answer,
  byGrowth = false,
  onColours,
}: {
  answer: TreemapAnswer | null;
  byGrowth?: boolean;
  onColours?: (colours: MapColours) => void;
}) {
  const { t } = useTranslation();
  const shares = useMemo(
    () => (answer ? kindShares(answer.kinds) : []),
    [answer],
  );
  return (
    <ul
      className="flex shrink-0 flex-wrap items-center gap-x-4 gap-y-1 border-b px-3 py-1.5 text-xs text-muted-foreground"
      aria-label={t("view.map")}
      data-slot="legend"
    >
      {byGrowth && <GrowthLegend />}
      {!byGrowth &&
        shares.map((k) => (
          <li key={k.kind} className="flex items-center gap-1.5">
            <span
              className="inline-block size-2.5 rounded-sm"
              style={{ background: k.colour }}
            />
            <span className="text-foreground">
              {t(`treemap.kinds.${k.kind}`)}
            </span>
            <span className="tabular-nums">{formatPercent(k.share)}</span>
          </li>
        ))}
      {onColours && (
        <li className="ml-auto">
          <ColourSwitch
            value={byGrowth ? "growth" : "kind"}
            onChange={onColours}
          />
        </li>
      )}
    </ul>
  );
}
