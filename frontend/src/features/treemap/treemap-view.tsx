import { useCallback, useRef } from "react";
import { useTranslation } from "react-i18next";
import { EntryMenu, type EntryActions } from "@/components/entry-menu";
import { TILE_SMALLER, type LaidTile } from "./layout";
import { MapLegend } from "./map-legend";
import { MapTooltip } from "./map-tooltip";
import { useBoxSize } from "./use-box-size";
import { useDevicePixelRatio } from "./use-device-pixel-ratio";
import { useMapInput } from "./use-map-input";
import { useMapColours, useMapLayout } from "./use-map-layout";
import { useMapPainting } from "./use-map-painting";
import { useMapPointer } from "./use-map-pointer";
import { useMapSelection } from "./use-map-selection";
import { tileBudget, useTreemap } from "./use-treemap";

export interface TreemapViewProps {
  /** The current folder. */
  path: string | null;
  scanning: boolean;
  actions: EntryActions;
  onBack: () => void;
  /** Alt+Right: a step forward in the history. */
  onForward?: () => void;
  /** Changes when the tree is compared with another scan: the map is asked for afresh. */
  compareId?: string | null;
}

/** The current folder as a squarified treemap on a canvas, with its legend of kinds. */
export function TreemapView({
  path,
  scanning,
  actions,
  onBack,
  onForward,
  compareId = null,
}: TreemapViewProps) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const base = useRef<HTMLCanvasElement>(null);
  const marks = useRef<HTMLCanvasElement>(null);
  const size = useBoxSize(box);
  const dpr = useDevicePixelRatio();
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const budget = useCallback(
    () => tileBudget(sizeRef.current.width, sizeRef.current.height),
    [],
  );
  const answer = useTreemap(path, scanning, budget, compareId);
  const colours = useMapColours(answer);
  const { layout, paths } = useMapLayout(answer, size);
  const tiles = layout.tiles;
  const pointer = useMapPointer(layout);
  const selection = useMapSelection(path, tiles, paths);
  const hoveredTile = pointer.hovered;

  const nameOf = useCallback(
    (tile: LaidTile) =>
      tile.kind === TILE_SMALLER
        ? t("treemap.smallerItems", { count: tile.count })
        : (answer?.tiles[tile.tile][1] ?? ""),
    [answer, t],
  );
  useMapPainting({
    base,
    marks,
    answer,
    layout,
    nameOf,
    dpr,
    colouring: colours.colouring,
    hovered: hoveredTile,
    selected: selection.tile,
  });
  const input = useMapInput({
    answer,
    tiles,
    paths,
    selection,
    pointAt: pointer.pointAt,
    actions,
    onBack,
    onForward,
    box,
  });
  const shownTile = hoveredTile ?? selection.tile;
  const canvasSize = { width: layout.width, height: layout.height };

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-slot="treemap">
      <MapLegend
        answer={answer}
        byGrowth={colours.byGrowth}
        onColours={colours.setColours}
      />
      <EntryMenu menu={input.menu} actions={actions}>
        <div
          ref={box}
          tabIndex={0}
          role="application"
          aria-label={t("view.map")}
          className="relative min-h-0 flex-1 cursor-pointer overflow-hidden outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset"
          onClick={input.onClick}
          onDoubleClick={input.onDoubleClick}
          onMouseMove={(event) => pointer.move(event, tiles)}
          onMouseLeave={pointer.leave}
          onKeyDown={input.onKeyDown}
        >
          <canvas ref={base} className="absolute inset-0" style={canvasSize} />
          <canvas
            ref={marks}
            className="pointer-events-none absolute inset-0"
            style={canvasSize}
          />
          {answer && answer.size === 0 && tiles.length === 0 && (
            <div className="absolute inset-0 flex items-center justify-center text-sm text-muted-foreground">
              {t("treemap.empty")}
            </div>
          )}
          {hoveredTile && (
            <MapTooltip
              tile={hoveredTile}
              name={nameOf(hoveredTile)}
              folderSize={answer?.size ?? 0}
              boxRef={pointer.tooltipRef}
            />
          )}
        </div>
      </EntryMenu>
      <div
        className="shrink-0 truncate border-t px-3 py-1 text-xs text-muted-foreground"
        data-slot="map-status"
      >
        {shownTile ? paths[shownTile.tile] : (answer?.path ?? "")}
      </div>
    </div>
  );
}
