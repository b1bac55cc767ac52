import type * as React from "react";
import {
  useEntryMenu,
  type EntryActions,
  type EntryMenuState,
} from "@/components/entry-menu";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type FolderEntry,
  type TreemapAnswer,
} from "@/lib/types";
import { TILE_SMALLER, tileAt, type LaidTile } from "./layout";
import { mapKeyAction } from "./map-keys";
import { moveSelection } from "./selection";
import type { MapSelection } from "./use-map-selection";

/** The entry a tile stands for, as the entry menu and the Trash take it. */
export function entryOf(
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

export interface MapInputOptions {
  answer: TreemapAnswer | null;
  tiles: LaidTile[];
  paths: string[];
  selection: MapSelection;
  /** A point of an event, in the map's own pixels. */
  pointAt: (event: React.MouseEvent) => { x: number; y: number };
  actions: EntryActions;
  onBack: () => void;
  onForward?: () => void;
  /** The map's box: where the keyboard's menu opens. */
  box: React.RefObject<HTMLElement | null>;
}

export interface MapInput {
  menu: EntryMenuState;
  onClick: (event: React.MouseEvent) => void;
  onDoubleClick: (event: React.MouseEvent) => void;
  onKeyDown: (event: React.KeyboardEvent) => void;
}

/** What the mouse and the keyboard do on the map: select, enter, open, the menu, the Trash. */
export function useMapInput({
  answer,
  tiles,
  paths,
  selection,
  pointAt,
  actions,
  onBack,
  onForward,
  box,
}: MapInputOptions): MapInput {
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
    const { x, y } = pointAt(event as React.MouseEvent);
    return tileAt(tiles, x, y);
  };

  // The entry menu of the tile under a right click (the folder of a remainder or a frame).
  const menu = useEntryMenu((event) => {
    const hit = hitAt(event);
    const tile = hit >= 0 ? folderUnder(tiles[hit]) : null;
    return tile ? entry(tile) : null;
  });

  const onClick = (event: React.MouseEvent) => {
    const hit = hitAt(event);
    const tile = hit >= 0 ? folderUnder(tiles[hit]) : null;
    if (!tile) return;
    selection.select(pathOf(tile));
    if (tile.kind === TILE_FOLDER) actions.navigate(pathOf(tile));
  };

  const onDoubleClick = (event: React.MouseEvent) => {
    const hit = hitAt(event);
    if (hit >= 0 && tiles[hit].kind < TILE_FOLDER)
      actions.openFile(pathOf(tiles[hit]));
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const action = mapKeyAction(event);
    if (action === null) return;
    const tile = selection.tile;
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
      const next = moveSelection(tiles, selection.index, action.direction);
      if (next >= 0) selection.select(pathOf(tiles[next]));
    }
    event.preventDefault();
  };

  return { menu, onClick, onDoubleClick, onKeyDown };
}
