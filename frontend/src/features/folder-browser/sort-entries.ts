import type { FolderEntry } from "@/lib/types";
import type { SortDirection, SortKey } from "./sort-indicator";

// One collator for every comparison: building one per call is the slow part of localeCompare.
const collator = new Intl.Collator();

function compareByKey(a: FolderEntry, b: FolderEntry, key: SortKey): number {
  switch (key) {
    case "name":
      return collator.compare(a.name, b.name);
    case "modTime":
      // The fixed RFC 3339 form compares in time order as text.
      return collator.compare(a.modTime, b.modTime);
    default:
      return a[key] - b[key];
  }
}

/**
 * A sorted copy: folders above files in every order (the direction does not flip that), equal
 * entries in listing order.
 */
export function sortEntries(
  entries: readonly FolderEntry[],
  key: SortKey,
  direction: SortDirection,
): FolderEntry[] {
  const sign = direction === "asc" ? 1 : -1;
  return [...entries].sort((a, b) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    return sign * compareByKey(a, b, key);
  });
}
