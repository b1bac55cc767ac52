import { useMemo, useRef, useState } from "react";
import { childOnTheWay } from "@/components/table-keys";
import type { FolderEntry } from "@/lib/types";
import { lastName } from "./use-selection";

export interface RowCursor {
  /** The index of the row the keyboard acts on, or -1. */
  index: number;
  /** Makes row `index` the one the keyboard acts on. */
  choose: (index: number) => void;
}

/**
 * The row the keyboard acts on, kept by name: it belongs to the folder on screen, whose names
 * are plain strings (its paths are built, and comparing them costs far more). Stepping back or
 * up out of a folder puts it on that folder among its parent's rows, so that the keyboard
 * carries on from where the user was; a folder shown for one of its entries (`arrival`, a
 * search result's) puts it on that entry.
 */
export function useRowCursor(
  rows: readonly FolderEntry[],
  folderPath: string | null,
  arrival: string | null | undefined,
): RowCursor {
  const [name, setName] = useState<string | null>(() =>
    arrival ? lastName(arrival) : null,
  );
  const [lastFolder, setLastFolder] = useState(folderPath);
  if (lastFolder !== folderPath) {
    setLastFolder(folderPath);
    const left = arrival ?? childOnTheWay(folderPath, lastFolder);
    setName(left === null ? null : lastName(left));
  }
  // Where the row was when it was chosen: a click or a key knows it, and checking it spares a
  // walk through every row for each choice in a large folder.
  const chosenAt = useRef(-1);
  const index = useMemo(() => {
    if (name === null) return -1;
    const at = chosenAt.current;
    if (rows[at]?.name === name) return at;
    return rows.findIndex((entry) => entry.name === name);
  }, [rows, name]);
  return {
    index,
    choose: (at: number) => {
      chosenAt.current = at;
      setName(rows[at].name);
    },
  };
}
