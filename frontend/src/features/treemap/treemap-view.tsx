import type * as React from "react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";
import {
  EntryMenu,
  useEntryMenu,
  type EntryActions,
} from "@/components/entry-menu";
import { childOnTheWay } from "@/components/table-keys";
import { formatPercent, formatSize } from "@/lib/format";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type FolderEntry,
} from "@/lib/types";
import { drawMarks, drawTreemap } from "./draw";
import { BY_KIND, byGrowth } from "./tile-colours";
import { kindShares } from "@/lib/kinds";
import {
  TILE_SMALLER,
  layoutTreemap,
  tileAt,
  tilePaths,
  type LaidTile,
} from "./layout";
import { moveSelection, type Direction } from "./selection";
import { useDevicePixelRatio } from "./use-device-pixel-ratio";
import { measure, tileBudget, useTreemap } from "./use-treemap";
import { ColourSwitch, GrowthLegend, type MapColours } from "./growth-legend";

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

const KEYS: Record<string, Direction> = {
  ArrowLeft: "left",
  ArrowRight: "right",
  ArrowUp: "up",
  ArrowDown: "down",
};

interface Size {
  width: number;
  height: number;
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
  const {
    navigate: onNavigate,
    openFile: onOpenFile,
    trash: onDelete,
  } = actions;
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const base = useRef<HTMLCanvasElement>(null);
  const marks = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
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

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const next = { width: Math.floor(r.width), height: Math.floor(r.height) };
      setSize((s) =>
        s.width === next.width && s.height === next.height ? s : next,
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const layout = useMemo(() => {
    if (!answer) return { tiles: [], width: 0, height: 0 };
    const start = performance.now();
    const laid = layoutTreemap(answer, size.width, size.height);
    measure("treemap:layout", start);
    return laid;
  }, [answer, size.width, size.height]);
  const paths = useMemo(() => (answer ? tilePaths(answer) : []), [answer]);

  const [hovered, setHovered] = useState<number>(-1);
  // The pointer moves the tooltip directly: a drawing of the view per pointer move would cost
  // more than a frame on a slow machine, and only a change of tile needs one.
  const pointer = useRef({ x: 0, y: 0 });
  const tooltipBox = useRef<HTMLDivElement>(null);
  const placeTooltip = useCallback(
    (el: HTMLDivElement | null) => {
      if (!el) return;
      el.style.left = `${Math.min(pointer.current.x + 14, Math.max(0, layout.width - 240))}px`;
      el.style.top = `${Math.min(pointer.current.y + 16, Math.max(0, layout.height - 56))}px`;
    },
    [layout.width, layout.height],
  );
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  // Coming back out of a folder selects it, so the keyboard carries on from where the user
  // was; any other move starts with nothing selected.
  const [lastPath, setLastPath] = useState(path);
  if (lastPath !== path) {
    setLastPath(path);
    setSelectedPath(childOnTheWay(path, lastPath));
  }

  const tiles = layout.tiles;
  const hoveredTile =
    hovered >= 0 && hovered < tiles.length ? tiles[hovered] : null;
  const selected = useMemo(() => {
    if (selectedPath === null) return -1;
    return tiles.findIndex(
      (tile) => tile.kind !== TILE_SMALLER && paths[tile.tile] === selectedPath,
    );
  }, [tiles, paths, selectedPath]);
  const selectedTile = selected >= 0 ? tiles[selected] : null;

  const nameOf = useCallback(
    (tile: LaidTile) =>
      tile.kind === TILE_SMALLER
        ? t("treemap.smallerItems", { count: tile.count })
        : (answer?.tiles[tile.tile][1] ?? ""),
    [answer, t],
  );

  // The picture: redrawn when the layout changes (a new answer, or a new size), before the
  // browser shows the change, so a map is never a frame behind its legend and status line, and
  // a resized (thus cleared) canvas is never shown blank.
  useLayoutEffect(() => {
    const canvas = base.current;
    const overlay = marks.current;
    if (!canvas || !overlay || !answer) return;
    // A canvas given its size again is cleared and its memory made anew, even at the same
    // size: a live redraw every second at the same size only paints over it.
    const w = Math.max(1, Math.round(layout.width * dpr));
    const h = Math.max(1, Math.round(layout.height * dpr));
    for (const c of [canvas, overlay]) {
      if (c.width !== w) c.width = w;
      if (c.height !== h) c.height = h;
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const start = performance.now();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawTreemap(
      ctx,
      tiles,
      layout.width,
      layout.height,
      nameOf,
      dpr,
      colouring,
    );
    measure("treemap:draw", start);
    // Announced for the page benchmark and the browser tests: the map of this folder is drawn.
    canvas.dataset.paintedPath = answer.path;
    window.dispatchEvent(
      new CustomEvent("treemap:painted", { detail: { path: answer.path } }),
    );
  }, [layout, answer, nameOf, tiles, dpr, colouring]);

  // The marks: cheap, on their own canvas, so a hover never repaints the picture; drawn in the
  // same task as the tooltip and the status line.
  useLayoutEffect(() => {
    const overlay = marks.current;
    const ctx = overlay?.getContext("2d");
    if (!overlay || !ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawMarks(ctx, layout.width, layout.height, hoveredTile, selectedTile);
  }, [layout, hoveredTile, selectedTile, dpr]);

  const pointAt = (event: React.MouseEvent) => {
    const r = (event.currentTarget as Element).getBoundingClientRect();
    return { x: event.clientX - r.left, y: event.clientY - r.top };
  };

  const pathOf = (tile: LaidTile) => paths[tile.tile];
  const isEnterable = (tile: LaidTile) => tile.kind === TILE_FOLDER;
  // A click on a remainder, a frame's header or border, or a folder drawn as a block means that
  // folder; a click on a file means the file.
  const folderUnder = (tile: LaidTile) =>
    tile.kind === TILE_SMALLER
      ? tile.parent >= 0
        ? tiles[tile.parent]
        : null
      : tile;

  const handleClick = (event: React.MouseEvent) => {
    const { x, y } = pointAt(event);
    const hit = tileAt(tiles, x, y);
    if (hit < 0) return;
    const tile = folderUnder(tiles[hit]);
    if (!tile) return;
    setSelectedPath(pathOf(tile));
    if (isEnterable(tile)) onNavigate(pathOf(tile));
  };

  const handleDoubleClick = (event: React.MouseEvent) => {
    const { x, y } = pointAt(event);
    const hit = tileAt(tiles, x, y);
    if (hit >= 0 && tiles[hit].kind < TILE_FOLDER)
      onOpenFile(pathOf(tiles[hit]));
  };

  const handleMove = (event: React.MouseEvent) => {
    const p = pointAt(event);
    pointer.current = p;
    placeTooltip(tooltipBox.current);
    const hit = tileAt(tiles, p.x, p.y);
    if (hit === hovered) return;
    // Drawn at once rather than when React next gets round to it: a pointer move's feedback
    // must be in the very next frame, and WebKit may run that frame before React's task.
    flushSync(() => setHovered(hit));
  };

  // The entry menu of the tile under a right click (the folder of a remainder or a frame).
  const menu = useEntryMenu((event) => {
    const { x, y } = pointAt(event as React.MouseEvent);
    const hit = tileAt(tiles, x, y);
    const tile = hit >= 0 ? folderUnder(tiles[hit]) : null;
    return tile ? entryOf(tile) : null;
  });

  // The menu opens on a context-menu event, as from a right click, at the tile's corner.
  const openMenuAt = (tile: LaidTile) => {
    const el = box.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    menu.openAt(el, entryOf(tile), {
      x: r.left + tile.x0 + Math.min(8, (tile.x1 - tile.x0) / 2),
      y: r.top + tile.y0 + Math.min(8, (tile.y1 - tile.y0) / 2),
    });
  };

  const handleKey = (event: React.KeyboardEvent) => {
    const direction = KEYS[event.key];
    const menuKey =
      event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);
    if (
      event.altKey &&
      (event.key === "ArrowLeft" || event.key === "ArrowRight")
    ) {
      // History steps, as in the table; never a move between tiles.
      event.preventDefault();
      if (event.key === "ArrowLeft") onBack();
      else onForward?.();
    } else if (menuKey) {
      event.preventDefault();
      if (selectedTile) openMenuAt(selectedTile);
    } else if (
      event.key === "Delete" ||
      (event.key === "Backspace" && event.metaKey)
    ) {
      event.preventDefault();
      if (selectedTile) onDelete(entryOf(selectedTile));
    } else if (direction) {
      event.preventDefault();
      const next = moveSelection(tiles, selected, direction);
      if (next >= 0) setSelectedPath(pathOf(tiles[next]));
    } else if (event.key === "Enter") {
      if (selectedTile && isEnterable(selectedTile)) {
        event.preventDefault();
        onNavigate(pathOf(selectedTile));
      }
    } else if (event.key === "Backspace") {
      event.preventDefault();
      onBack();
    }
  };

  const entryOf = (tile: LaidTile): FolderEntry => ({
    name: answer?.tiles[tile.tile][1] ?? "",
    path: pathOf(tile),
    isDir: tile.kind >= TILE_FOLDER,
    isRestricted: tile.kind === TILE_PROTECTED_FOLDER,
    size: tile.size,
    pctParent: answer && answer.size > 0 ? (tile.size / answer.size) * 100 : 0,
    itemCount: 0,
    modTime: "",
  });

  const shares = useMemo(
    () => (answer ? kindShares(answer.kinds) : []),
    [answer],
  );
  const status = hoveredTile
    ? pathOf(hoveredTile)
    : selectedTile
      ? pathOf(selectedTile)
      : (answer?.path ?? "");
  const share = (bytes: number) =>
    formatPercent(answer && answer.size > 0 ? (bytes / answer.size) * 100 : 0);

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-slot="treemap">
      <ul
        className="flex shrink-0 flex-wrap items-center gap-x-4 gap-y-1 border-b px-3 py-1.5 text-xs text-muted-foreground"
        aria-label={t("view.map")}
        data-slot="legend"
      >
        {changes && <GrowthLegend />}
        {!changes &&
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
        {answer?.changes && (
          <li className="ml-auto">
            <ColourSwitch value={colours} onChange={setColours} />
          </li>
        )}
      </ul>
      <EntryMenu menu={menu} actions={actions}>
        <div
          ref={box}
          tabIndex={0}
          role="application"
          aria-label={t("view.map")}
          className="relative min-h-0 flex-1 cursor-pointer overflow-hidden outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-inset"
          onClick={handleClick}
          onDoubleClick={handleDoubleClick}
          onMouseMove={handleMove}
          onMouseLeave={() => {
            setHovered(-1);
          }}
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
            <div
              role="tooltip"
              ref={(el) => {
                tooltipBox.current = el;
                placeTooltip(el);
              }}
              className="pointer-events-none absolute z-10 max-w-80 rounded-md border bg-background px-2 py-1 text-xs shadow-md"
            >
              <div className="truncate font-medium">{nameOf(hoveredTile)}</div>
              <div className="text-muted-foreground tabular-nums">
                {formatSize(hoveredTile.size)} ·{" "}
                {t("treemap.share", { share: share(hoveredTile.size) })}
              </div>
              {hoveredTile.kind === TILE_PROTECTED_FOLDER && (
                <div className="text-amber-600">{t("treemap.protected")}</div>
              )}
            </div>
          )}
        </div>
      </EntryMenu>
      <div
        className="shrink-0 truncate border-t px-3 py-1 text-xs text-muted-foreground"
        data-slot="map-status"
      >
        {status}
      </div>
    </div>
  );
}
