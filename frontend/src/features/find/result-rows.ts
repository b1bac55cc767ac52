// The found rows' order and sums: pure rules, tested without a browser.

import type { FolderEntry } from "@/lib/types";

/** A column the rows can be ordered by, and which way. */
export type ResultSortKey = "name" | "where" | "size" | "share";
export interface ResultSort {
  key: ResultSortKey;
  direction: "asc" | "desc";
}

/**
 * The rows in the order asked for; null keeps the order they were found in. Names and folders
 * compare as words (numbers by value, case and accents aside), in the page's language; ties
 * keep the order found.
 */
export function sortRows(
  rows: readonly FolderEntry[],
  sort: ResultSort | null,
  language = "en",
): FolderEntry[] {
  if (sort === null) return rows.slice();
  const collator = new Intl.Collator(language, {
    numeric: true,
    sensitivity: "base",
  });
  const compare: (a: FolderEntry, b: FolderEntry) => number =
    sort.key === "name"
      ? (a, b) => collator.compare(a.name, b.name)
      : sort.key === "where"
        ? (a, b) =>
            collator.compare(folderOf(a), folderOf(b)) ||
            collator.compare(a.name, b.name)
        : sort.key === "size"
          ? (a, b) => a.size - b.size
          : (a, b) => a.pctParent - b.pctParent;
  const sign = sort.direction === "asc" ? 1 : -1;
  return rows.slice().sort((a, b) => sign * compare(a, b));
}

/**
 * The bytes the rows hold together, each byte once: a row inside a folder that is itself a
 * row is counted in that folder already.
 */
export function matchedSize(rows: readonly FolderEntry[]): number {
  const folders = new Set(rows.filter((e) => e.isDir).map((e) => e.path));
  let total = 0;
  for (const entry of rows) {
    let inside = false;
    for (
      let at = entry.path.lastIndexOf("/");
      at >= 0 && !inside;
      at = at > 0 ? entry.path.lastIndexOf("/", at - 1) : -1
    ) {
      const parent = at === 0 ? "/" : entry.path.slice(0, at);
      inside = parent !== entry.path && folders.has(parent);
    }
    if (!inside) total += entry.size;
  }
  return total;
}

/** Where an entry lives: its path without its own name. */
export function folderOf(entry: FolderEntry): string {
  const cut = entry.path.length - entry.name.length - 1;
  return cut > 0 && entry.path.endsWith(entry.name)
    ? entry.path.slice(0, cut)
    : "/";
}
