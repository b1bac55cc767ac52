// Which of an entry's two sizes the page shows: the bytes it takes on disk, or the bytes of its
// content. The backend sends both; in apparent mode the page swaps them in before anything
// sorts, sums or draws, so every figure and share on screen follows the one choice.

import type { FolderContents, FolderEntry } from "./types";

export type SizeMode = "disk" | "apparent";

/** The entry's size in `mode`; an entry without an apparent size keeps its size on disk. */
export function sizeIn(
  entry: { size: number; apparentSize?: number },
  mode: SizeMode,
): number {
  return mode === "apparent" ? (entry.apparentSize ?? entry.size) : entry.size;
}

/** The entry with `size` in `mode` and its share taken of `total` (that mode's total). */
function entryIn(entry: FolderEntry, total: number): FolderEntry {
  const size = entry.apparentSize ?? entry.size;
  const sized: FolderEntry = {
    ...entry,
    size,
    // The same double arithmetic as the backend's own share.
    pctParent: total === 0 || entry.isGone ? 0 : (size / total) * 100,
  };
  // The change follows the size shown; a listing that sends one change only keeps it.
  if (entry.apparentChange !== undefined) sized.change = entry.apparentChange;
  return sized;
}

/**
 * The listing as `mode` shows it: sizes, shares and the total in that mode. In "disk" mode it
 * is the listing itself, so the usual view costs nothing; entries seen in apparent mode are new
 * objects, made once per listing (see useSizedListing).
 */
export function listingIn(
  contents: FolderContents,
  mode: SizeMode,
): FolderContents {
  if (mode === "disk") return contents;
  const total = contents.totalApparentSize ?? contents.totalSize;
  return {
    ...contents,
    totalSize: total,
    entries: contents.entries?.map((e) => entryIn(e, total)) ?? null,
  };
}

/** The rows of an answer (largest files, found names) with their sizes in `mode`. */
export function rowsIn(rows: FolderEntry[], mode: SizeMode): FolderEntry[] {
  if (mode === "disk") return rows;
  return rows.map((e) => ({ ...e, size: e.apparentSize ?? e.size }));
}
