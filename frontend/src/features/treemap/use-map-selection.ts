import { useMemo, useState } from "react";
import { childOnTheWay } from "@/components/table-keys";
import { TILE_SMALLER, type LaidTile } from "./layout";

export interface MapSelection {
  /** The selected tile's index in `tiles`, -1 for none. */
  index: number;
  tile: LaidTile | null;
  select: (path: string | null) => void;
}

/**
 * The selected tile, kept by path so that a new layout of the same folder keeps it. Coming
 * back out of a folder selects it, so the keyboard carries on from where the user was; any
 * other move starts with nothing selected. A remainder is never selected: it stands for no one
 * entry.
 */
export function useMapSelection(
  path: string | null,
  tiles: LaidTile[],
  paths: string[],
): MapSelection {
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const [lastPath, setLastPath] = useState(path);
  if (lastPath !== path) {
    setLastPath(path);
    setSelectedPath(childOnTheWay(path, lastPath));
  }
  const index = useMemo(() => {
    if (selectedPath === null) return -1;
    return tiles.findIndex(
      (tile) => tile.kind !== TILE_SMALLER && paths[tile.tile] === selectedPath,
    );
  }, [tiles, paths, selectedPath]);
  return {
    index,
    tile: index >= 0 ? tiles[index] : null,
    select: setSelectedPath,
  };
}
