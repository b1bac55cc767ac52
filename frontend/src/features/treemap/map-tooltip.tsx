import type { Ref } from "react";
import { useTranslation } from "react-i18next";
import { formatPercent, formatSize } from "@/lib/format";
import { TILE_PROTECTED_FOLDER } from "@/lib/types";
import type { LaidTile } from "./layout";

/**
 * The tile under the pointer: its name, size and share of the folder. The pointer places the
 * box itself, through `boxRef` (see TreemapView).
 */
export function MapTooltip({
  tile,
  name,
  folderSize,
  boxRef,
}: {
  tile: LaidTile;
  name: string;
  /** The folder's size, of which the tile's share is said. */
  folderSize: number;
  boxRef: Ref<HTMLDivElement>;
}) {
  const { t } = useTranslation();
  const share = formatPercent(
    folderSize > 0 ? (tile.size / folderSize) * 100 : 0,
  );
  return (
    <div
      role="tooltip"
      ref={boxRef}
      className="pointer-events-none absolute z-10 max-w-80 rounded-md border bg-background px-2 py-1 text-xs shadow-md"
    >
      <div className="truncate font-medium">{name}</div>
      <div className="text-muted-foreground tabular-nums">
        {formatSize(tile.size)} · {t("treemap.share", { share })}
      </div>
      {tile.kind === TILE_PROTECTED_FOLDER && (
        <div className="text-amber-600">{t("treemap.protected")}</div>
      )}
    </div>
  );
}
