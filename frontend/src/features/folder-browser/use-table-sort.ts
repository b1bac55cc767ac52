import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { FolderEntry } from "@/lib/types";
import { sortEntries } from "./sort-entries";
import type { SortDirection, SortKey } from "./sort-indicator";

export interface TableSort {
  key: SortKey;
  direction: SortDirection;
  /** The entries in the order shown. */
  rows: FolderEntry[];
  /** A header click: the same column turns the order round, another starts its own way. */
  sortBy: (key: SortKey) => void;
}

/** The folder table's order: largest first until a header is clicked; names from A. */
export function useTableSort(
  entries: FolderEntry[],
  compared = false,
): TableSort {
  const [chosen, setKey] = useState<SortKey>("size");
  // By change only while there is a Change column; when comparing ends, by size again.
  const key = !compared && chosen === "change" ? "size" : chosen;
  const [direction, setDirection] = useState<SortDirection>("desc");
  const rows = useMemo(
    () => sortEntries(entries, key, direction),
    [entries, key, direction],
  );
  return {
    key,
    direction,
    rows,
    sortBy: (next) => {
      if (next === key) {
        setDirection((d) => (d === "asc" ? "desc" : "asc"));
      } else {
        setKey(next);
        setDirection(next === "name" ? "asc" : "desc");
      }
    },
  };
}

/**
 * The sort as the header takes it: after a header click, `show` runs once the rows are drawn in
 * their new order (the selected row, wherever it lands, is brought into view).
 */
export function useShowingSort(sort: TableSort, show: () => void): TableSort {
  const showAfterSort = useRef(false);
  useLayoutEffect(() => {
    if (!showAfterSort.current) return;
    showAfterSort.current = false;
    show();
  });
  return {
    ...sort,
    sortBy: (key) => {
      showAfterSort.current = true;
      sort.sortBy(key);
    },
  };
}
