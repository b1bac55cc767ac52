import { TILE_SMALLER, type LaidTile } from "./layout";

/** Layout coordinates are fractional; tiles that touch may overlap by this much. */
const EDGE = 0.5;

export type Direction = "left" | "right" | "up" | "down";

/**
 * The tile the arrow keys move to from `from`: the nearest tile of the same level lying wholly
 * beyond its edge in that direction, distance across the direction counting double so the
 * move stays in its row or column. With nothing selected, the largest entry of the folder.
 * Remainders are skipped: they stand for no one entry. -1 when there is nowhere to go.
 */
export function moveSelection(
  tiles: LaidTile[],
  from: number,
  direction: Direction,
): number {
  if (from < 0 || from >= tiles.length) {
    // Tiles come largest first within each folder, so the first top-level one is the largest.
    return tiles.findIndex((t) => t.depth === 1 && t.kind !== TILE_SMALLER);
  }
  const start = tiles[from];
  let best = -1;
  let bestScore = Infinity;
  for (let i = 0; i < tiles.length; i++) {
    const t = tiles[i];
    if (i === from || t.depth !== start.depth || t.kind === TILE_SMALLER)
      continue;
    // How far the tile lies beyond the start's edge in that direction (it must lie wholly
    // beyond it), and how far apart the two are across it (0 when they share a row or column).
    let along: number;
    let across: number;
    if (direction === "left" || direction === "right") {
      along = direction === "left" ? start.x0 - t.x1 : t.x0 - start.x1;
      across = Math.max(0, t.y0 - start.y1, start.y0 - t.y1);
    } else {
      along = direction === "up" ? start.y0 - t.y1 : t.y0 - start.y1;
      across = Math.max(0, t.x0 - start.x1, start.x0 - t.x1);
    }
    if (along < -EDGE) continue;
    const score = Math.max(0, along) + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}
