// The changes of a tree since the earlier scan it is compared with, as the table, the map and
// the list of what changed show them.

import type { FolderEntry } from "./types";

/**
 * An entry's change as a sort key: the bytes it grew (negative: shrank); an entry new since
 * grew by its whole size; NaN when nothing is compared, which sorts after every figure.
 */
export function changeKey(entry: FolderEntry): number {
  const change = entry.change;
  if (change === undefined) return Number.NaN;
  return change === null ? entry.size : change;
}

/** Whether a listing is compared with an earlier scan: its entries carry changes. */
export function isCompared(entries: readonly FolderEntry[]): boolean {
  // The backend sends the column for every row or for none; the first row tells.
  return entries.length > 0 && entries[0].change !== undefined;
}

/** The steps of growth a tile is coloured by, from the largest shrink to the largest growth. */
export type GrowthStep = 0 | 1 | 2 | 3 | 4;

/**
 * The fills of the growth steps: shrinks in blue, no change in a neutral grey, growth in
 * orange to red, each light enough for dark names on it.
 */
export const GROWTH_COLOURS: readonly string[] = [
  "#60a5fa", // shrank a lot
  "#bfdbfe", // shrank
  "#e2e8f0", // unchanged
  "#fdba74", // grew
  "#f87171", // grew a lot
];

/** A change of less than this share of its size (either way) counts as none. */
const SAME = 0.01;
/** A change of at least this share of the size now counts as "a lot". */
const MUCH = 0.25;

/**
 * The growth step of a tile of `size` bytes that changed by `change` bytes. A tile new since
 * grew by all of its size; one that shrank to nothing (size 0) shrank a lot.
 */
export function growthStep(change: number, size: number): GrowthStep {
  const before = size - change;
  const base = Math.max(size, before);
  if (base <= 0 || Math.abs(change) < base * SAME) return 2;
  const share = Math.abs(change) / base;
  if (change > 0) return share >= MUCH ? 4 : 3;
  return share >= MUCH ? 0 : 1;
}
