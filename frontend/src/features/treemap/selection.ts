import { TILE_SMALLER, type LaidTile } from "./layout";

export type Direction = "left" | "right" | "up" | "down";

/**
 * The tile the arrow keys move to from `from`: the nearest tile of the same level whose
 * centre lies in that direction, distance across the direction counting double so the move
 * stays in its row or column. With nothing selected, the largest entry of the folder.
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
  const cx = (start.x0 + start.x1) / 2;
  const cy = (start.y0 + start.y1) / 2;
  let best = -1;
  let bestScore = Infinity;
  for (let i = 0; i < tiles.length; i++) {
    const t = tiles[i];
    if (i === from || t.depth !== start.depth || t.kind === TILE_SMALLER)
      continue;
    const dx = (t.x0 + t.x1) / 2 - cx;
    const dy = (t.y0 + t.y1) / 2 - cy;
    const along =
      direction === "right"
        ? dx
        : direction === "left"
          ? -dx
          : direction === "down"
            ? dy
            : -dy;
    const across =
      direction === "left" || direction === "right"
        ? Math.abs(dy)
        : Math.abs(dx);
    if (along <= 0) continue;
    const score = along + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}
