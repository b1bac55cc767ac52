import { useTranslation } from "react-i18next";
import { SegmentedSwitch } from "@/components/ui/segmented-switch";
import { GROWTH_COLOURS } from "@/lib/changes";

export type MapColours = "kind" | "growth";

// The legend's words for the growth steps, from the largest shrink to the largest growth.
const STEP_KEYS = [
  "growth.shrankMuch",
  "growth.shrank",
  "growth.same",
  "growth.grew",
  "growth.grewMuch",
] as const;

/** What the tiles are coloured by, beside the legend: offered while the tree is compared. */
export function ColourSwitch({
  value,
  onChange,
}: {
  value: MapColours;
  onChange: (value: MapColours) => void;
}) {
  const { t } = useTranslation();
  return (
    <SegmentedSwitch
      label={t("growth.colours")}
      value={value}
      className="ml-auto"
      options={[
        { value: "kind", label: t("growth.byKind") },
        { value: "growth", label: t("growth.byGrowth") },
      ]}
      onChange={onChange}
    />
  );
}

/** The legend's entries while tiles are coloured by growth. */
export function GrowthLegend() {
  const { t } = useTranslation();
  return STEP_KEYS.map((key, i) => (
    <li key={key} className="flex items-center gap-1.5" data-slot="growth-step">
      <span
        className="inline-block size-2.5 rounded-sm"
        style={{ background: GROWTH_COLOURS[i] }}
      />
      <span className="text-foreground">{t(key)}</span>
    </li>
  ));
}
