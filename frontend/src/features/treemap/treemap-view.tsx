import type * as React from "react";
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  EntryMenu,
  useEntryMenu,
  type EntryActions,
} from "@/components/entry-menu";
import { childOnTheWay } from "@/components/table-keys";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type FolderEntry,
  type TreemapAnswer,
} from "@/lib/types";
import {
  TILE_SMALLER,
  layoutTreemap,
  tileAt,
  tilePaths,
  type LaidTile,
} from "./layout";
import { mapKeyAction } from "./map-keys";
import type { MapColours } from "./growth-legend";
import { MapLegend } from "./map-legend";
import { BY_KIND, byGrowth } from "./tile-colours";
import { MapTooltip } from "./map-tooltip";
import { moveSelection } from "./selection";
import { useBoxSize } from "./use-box-size";
import { useDevicePixelRatio } from "./use-device-pixel-ratio";
import { useMapPainting } from "./use-map-painting";
import { useMapPointer } from "./use-map-pointer";
import { measure, tileBudget, useTreemap } from "./use-treemap";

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

/** The entry a tile stands for, as the entry menu and the Trash take it. */
function entryOf(
  answer: TreemapAnswer | null,
  tile: LaidTile,
  path: string,
): FolderEntry {
  return {
    name: answer?.tiles[tile.tile][1] ?? "",
    path,
    isDir: tile.kind >= TILE_FOLDER,
    isRestricted: tile.kind === TILE_PROTECTED_FOLDER,
    size: tile.size,
    pctParent: answer && answer.size > 0 ? (tile.size / answer.size) * 100 : 0,
    itemCount: 0,
    modTime: "",
  };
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
  // By growth only while the answer says how each tile changed (the tree is compared).
  const [colours, setColours] = useState<MapColours>("kind");
  const changes = colours === "growth" ? answer?.changes : undefined;
  const colouring = useMemo(
    () => (changes ? byGrowth(changes) : BY_KIND),
    [changes],
  );
  const layout = useMemo(() => {
    if (!answer) return { tiles: [], width: 0, height: 0 };
    const start = performance.now();
    const laid = layoutTreemap(answer, size.width, size.height);
    measure("treemap:layout", start);
    return laid;
  }, [answer, size.width, size.height]);
  const paths = useMemo(() => (answer ? tilePaths(answer) : []), [answer]);
  const tiles = layout.tiles;
  const pointer = useMapPointer(layout);

  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  // Coming back out of a folder selects it, so the keyboard carries on from where the user
  // was; any other move starts with nothing selected.
  const [lastPath, setLastPath] = useState(path);
  if (lastPath !== path) {
    setLastPath(path);
    setSelectedPath(childOnTheWay(path, lastPath));
  }
  const selected = useMemo(() => {
    if (selectedPath === null) return -1;
    return tiles.findIndex(
      (tile) => tile.kind !== TILE_SMALLER && paths[tile.tile] === selectedPath,
    );
  }, [tiles, paths, selectedPath]);
  const selectedTile = selected >= 0 ? tiles[selected] : null;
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
    colouring,
    hovered: hoveredTile,
    selected: selectedTile,
  });

  const pathOf = (tile: LaidTile) => paths[tile.tile];
  const entry = (tile: LaidTile) => entryOf(answer, tile, pathOf(tile));
  // A click on a remainder, a frame's header or border, or a folder drawn as a block means that
  // folder; a click on a file means the file.
  const folderUnder = (tile: LaidTile) =>
    tile.kind === TILE_SMALLER
      ? tile.parent >= 0
        ? tiles[tile.parent]
        : null
      : tile;
  const hitAt = (event: React.SyntheticEvent) => {
    const { x, y } = pointer.pointAt(event as React.MouseEvent);
    return tileAt(tiles, x, y);
  };

  // The entry menu of the tile under a right click (the folder of a remainder or a frame).
  const menu = useEntryMenu((event) => {
    const hit = hitAt(event);
    const tile = hit >= 0 ? folderUnder(tiles[hit]) : null;
    return tile ? entry(tile) : null;
  });

  const handleClick = (event: React.MouseEvent) => {
    const hit = hitAt(event);
    const tile = hit >= 0 ? folderUnder(tiles[hit]) : null;
    if (!tile) return;
    setSelectedPath(pathOf(tile));
    if (tile.kind === TILE_FOLDER) actions.navigate(pathOf(tile));
  };

  const handleDoubleClick = (event: React.MouseEvent) => {
    const hit = hitAt(event);
    if (hit >= 0 && tiles[hit].kind < TILE_FOLDER)
      actions.openFile(pathOf(tiles[hit]));
  };

  const handleKey = (event: React.KeyboardEvent) => {
    const action = mapKeyAction(event);
    if (action === null) return;
    const tile = selectedTile;
    if (action.kind === "enter") {
      // Enter is the browser's unless it enters a folder.
      if (!tile || tile.kind !== TILE_FOLDER) return;
      actions.navigate(pathOf(tile));
    } else if (action.kind === "back") onBack();
    else if (action.kind === "forward") onForward?.();
    else if (action.kind === "trash") {
      if (tile) actions.trash(entry(tile));
    } else if (action.kind === "menu") {
      // The menu opens on a context-menu event, as from a right click, at the tile's corner.
      const el = box.current;
      if (tile && el) {
        const r = el.getBoundingClientRect();
        menu.openAt(el, entry(tile), {
          x: r.left + tile.x0 + Math.min(8, (tile.x1 - tile.x0) / 2),
          y: r.top + tile.y0 + Math.min(8, (tile.y1 - tile.y0) / 2),
        });
      }
    } else {
      const next = moveSelection(tiles, selected, action.direction);
      if (next >= 0) setSelectedPath(pathOf(tiles[next]));
    }
    event.preventDefault();
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-slot="treemap">
      <MapLegend
        answer={answer}
        byGrowth={changes !== undefined}
        onColours={answer?.changes ? setColours : undefined}
      />
      <EntryMenu menu={menu} actions={actions}>
        <div
          ref={box}
          tabIndex={0}
          role="application"
          aria-label={t("view.map")}
          className="relative min-h-0 flex-1 cursor-pointer overflow-hidden outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset"
          onClick={handleClick}
          onDoubleClick={handleDoubleClick}
          onMouseMove={(event) => pointer.move(event, tiles)}
          onMouseLeave={pointer.leave}
          onKeyDown={handleKey}
        >
          <canvas
            ref={base}
            className="absolute inset-0"
            style={{ width: layout.width, height: layout.height }}
          />
          <canvas
            ref={marks}
            className="pointer-events-none absolute inset-0"
            style={{ width: layout.width, height: layout.height }}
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
        {hoveredTile
          ? pathOf(hoveredTile)
          : selectedTile
            ? pathOf(selectedTile)
            : (answer?.path ?? "")}
      </div>
    </div>
  );
}
