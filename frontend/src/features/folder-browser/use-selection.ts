import { useCallback, useMemo, useRef, useState } from "react";
import type { FolderEntry } from "@/lib/types";

/** How a click changes the selection. */
export interface SelectMode {
  /** Ctrl (Cmd on macOS): the row goes in or out, the rest stays. */
  toggle?: boolean;
  /** Shift: every row from the last one clicked to this one, in the order on screen. */
  range?: boolean;
}

export interface Selection {
  /** Paths of the selected rows. */
  paths: ReadonlySet<string>;
  /** The selected entries of the listing on screen, in its order. */
  entries: FolderEntry[];
  /** Total size of the selected entries. */
  size: number;
  /** Changes the selection by a click on `entry`; `rows` are the entries in the order shown. */
  select: (
    entry: FolderEntry,
    mode: SelectMode,
    rows: readonly FolderEntry[],
  ) => void;
  clear: () => void;
  /**
   * The row chosen for the user by `arriveAt` in this folder, until the user selects anew: the
   * table puts its cursor there when it shows the folder.
   */
  arrival: string | null;
  /**
   * Selects the entry at `path` when the listing of `folder` is shown: at once when it is the
   * folder on screen, else on arrival there. A listing of any other folder drops the request.
   */
  arriveAt: (folder: string, path: string) => void;
}

/** An entry chosen, or only the name of one (chosen by `arriveAt` before its listing came). */
type Anchor = FolderEntry | { name: string };

interface State {
  /** The chosen entries by path, as they were when chosen. */
  chosen: ReadonlyMap<string, FolderEntry>;
  /** The listing they were chosen from. */
  from: readonly FolderEntry[] | null;
  anchor: Anchor | null;
  arrival: string | null;
}

interface Pending {
  folder: string;
  path: string;
}

const NONE: State = {
  chosen: new Map(),
  from: null,
  anchor: null,
  arrival: null,
};

/** The last part of a path, in either kind of separator. */
export function lastName(path: string): string {
  return path.slice(
    Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1,
  );
}

const arrivedAt = (path: string): State => ({
  ...NONE,
  anchor: { name: lastName(path) },
  arrival: path,
});

// Where `entry` stands in `rows`: the same object where the rows have not been fetched again
// since it was chosen, else the entry of the same name (one folder's rows never share one).
function indexIn(rows: readonly FolderEntry[], entry: Anchor): number {
  const at = rows.indexOf(entry as FolderEntry);
  if (at >= 0) return at;
  const name = entry.name;
  return rows.findIndex((row) => row.name === name);
}

/**
 * The rows selected in the folder table. It belongs to one folder: a new folder starts with
 * nothing selected, and a row that leaves the listing (moved to the Trash) leaves the selection.
 *
 * A click costs the same in a folder of ten entries and of a hundred thousand: the table hands
 * over the entry clicked, so nothing walks the listing, and the listing is only searched for
 * the chosen entries when a new one arrives (a scan tick, a step back after a move to the Trash).
 */
export function useSelection(
  folder: string | null,
  listing: readonly FolderEntry[],
): Selection {
  const [state, setState] = useState<
    { folder: string | null; pending: Pending | null } & State
  >({ folder, pending: null, ...NONE });
  let current: State = state;
  if (state.folder !== folder) {
    const pending = state.pending;
    current =
      pending !== null && pending.folder === folder
        ? arrivedAt(pending.path)
        : NONE;
    setState({ folder, pending: null, ...current });
  }
  // The rows clicked are always those of the listing given with this drawing.
  const shownListing = useRef(listing);
  shownListing.current = listing;

  const select = useCallback(
    (entry: FolderEntry, mode: SelectMode, rows: readonly FolderEntry[]) =>
      setState((s) => {
        const shown = shownListing.current;
        // Picks kept from before a new listing arrived are looked up in it afresh (below).
        const fresh = s.chosen.size === 0 || s.from === shown;
        if (mode.range && s.anchor !== null) {
          const start = indexIn(rows, s.anchor);
          const end = indexIn(rows, entry);
          if (start >= 0 && end >= 0) {
            const [lo, hi] = start < end ? [start, end] : [end, start];
            const chosen = new Map(mode.toggle ? s.chosen : []);
            for (const row of rows.slice(lo, hi + 1)) chosen.set(row.path, row);
            const from = !mode.toggle || fresh ? shown : null;
            return { ...s, chosen, from, arrival: null };
          }
        }
        if (mode.toggle) {
          const chosen = new Map(s.chosen);
          if (chosen.has(entry.path)) chosen.delete(entry.path);
          else chosen.set(entry.path, entry);
          return {
            ...s,
            chosen,
            from: fresh ? shown : null,
            anchor: entry,
            arrival: null,
          };
        }
        return {
          ...s,
          chosen: new Map([[entry.path, entry]]),
          from: shown,
          anchor: entry,
          arrival: null,
        };
      }),
    [],
  );

  const clear = useCallback(() => setState((s) => ({ ...s, ...NONE })), []);

  const arriveAt = useCallback(
    (target: string, path: string) =>
      setState((s) =>
        s.folder === target
          ? { ...s, pending: null, ...arrivedAt(path) }
          : { ...s, pending: { folder: target, path } },
      ),
    [],
  );

  const { chosen, from, arrival } = current;
  const paths = useMemo(() => {
    const all = new Set(chosen.keys());
    if (arrival !== null) all.add(arrival);
    return all;
  }, [chosen, arrival]);
  const entries = useMemo(() => {
    if (arrival !== null) {
      const name = lastName(arrival);
      return listing.filter((entry) => entry.name === name);
    }
    if (chosen.size === 0) return [];
    const picked = [...chosen.values()];
    // Still the entries of this listing (the usual case: nothing arrived since the clicks):
    // found by identity, which costs nothing like reading every path.
    if (from === listing) {
      if (picked.length === 1) return picked;
      const same = new Set(picked);
      return listing.filter((entry) => same.has(entry));
    }
    // A new listing: its own records of the chosen names, and none for a name that left it.
    // Names rather than paths: a listing's names are plain strings, its paths are built.
    const names = new Set(picked.map((entry) => entry.name));
    return listing.filter((entry) => names.has(entry.name));
  }, [listing, chosen, from, arrival]);
  const size = useMemo(
    () => entries.reduce((sum, e) => sum + e.size, 0),
    [entries],
  );
  // One object while nothing in it changes: the table is drawn again only when its props do.
  return useMemo(
    () => ({ paths, entries, size, select, clear, arrival, arriveAt }),
    [paths, entries, size, select, clear, arrival, arriveAt],
  );
}
