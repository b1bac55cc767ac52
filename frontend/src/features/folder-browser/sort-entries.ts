import { changeKey } from "@/lib/changes";
import { timeValue } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import type { SortDirection, SortKey } from "./sort-indicator";

// One collator for every comparison: building one per call is the slow part of localeCompare.
const collator = new Intl.Collator();

/**
 * A sorted copy: folders above files in every order (the direction does not flip that).
 * Entries whose key is equal keep their listing order, which the backend keeps from one tick
 * of a live scan to the next, so rows with the same figures do not trade places. A modification
 * time the backend does not know sorts after every real date, in both directions. Entries gone
 * since the scan compared with come after every live one, in every order: they are the end of
 * their folder. By change, a new entry counts its whole size as its growth.
 */
export function sortEntries(
  entries: readonly FolderEntry[],
  key: SortKey,
  direction: SortDirection,
): FolderEntry[] {
  const sign = direction === "asc" ? 1 : -1;
  const n = entries.length;
  const order: number[] = new Array(n);
  for (let i = 0; i < n; i++) order[i] = i;

  let compare: (i: number, j: number) => number;
  if (key === "name") {
    compare = (i, j) =>
      sign * collator.compare(entries[i].name, entries[j].name);
  } else {
    // The keys once per entry, not once per comparison: parsing a date in the comparator
    // would parse each one about log2(n) times.
    const value = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const e = entries[i];
      value[i] =
        key === "modTime"
          ? timeValue(e.modTime)
          : key === "change"
            ? changeKey(e)
            : e[key];
    }
    compare = (i, j) => {
      const a = value[i];
      const b = value[j];
      if (a === b) return 0;
      // NaN only comes from unknown times: after every real one.
      if (a !== a) return b !== b ? 0 : 1;
      if (b !== b) return -1;
      return sign * (a - b);
    };
  }

  order.sort((i, j) => {
    const a = entries[i];
    const b = entries[j];
    if (!a.isGone !== !b.isGone) return a.isGone ? 1 : -1;
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    return compare(i, j) || i - j;
  });
  const sorted: FolderEntry[] = new Array(n);
  for (let i = 0; i < n; i++) sorted[i] = entries[order[i]];
  return sorted;
}
