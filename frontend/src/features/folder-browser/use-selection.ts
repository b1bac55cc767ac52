import { useCallback, useMemo, useState } from "react";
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
  /** Changes the selection by a click on `path`; `order` is the rows' paths as shown. */
  select: (path: string, mode: SelectMode, order: readonly string[]) => void;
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

interface State {
  paths: ReadonlySet<string>;
  anchor: string | null;
  arrival: string | null;
}

interface Pending {
  folder: string;
  path: string;
}

const NONE: State = { paths: new Set(), anchor: null, arrival: null };

const arrivedAt = (path: string): State => ({
  paths: new Set([path]),
  anchor: path,
  arrival: path,
});

/**
 * The rows selected in the folder table. It belongs to one folder: a new folder starts with
 * nothing selected, and a row that leaves the listing (moved to the Trash) leaves the selection.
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

  const select = useCallback(
    (path: string, mode: SelectMode, order: readonly string[]) =>
      setState((s) => {
        if (mode.range && s.anchor !== null) {
          const from = order.indexOf(s.anchor);
          const to = order.indexOf(path);
          if (from >= 0 && to >= 0) {
            const [lo, hi] = from < to ? [from, to] : [to, from];
            const paths = new Set(mode.toggle ? s.paths : []);
            for (const p of order.slice(lo, hi + 1)) paths.add(p);
            return { ...s, paths, arrival: null };
          }
        }
        if (mode.toggle) {
          const paths = new Set(s.paths);
          if (paths.has(path)) paths.delete(path);
          else paths.add(path);
          return { ...s, paths, anchor: path, arrival: null };
        }
        return { ...s, paths: new Set([path]), anchor: path, arrival: null };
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

  const { paths, arrival } = current;
  const entries = useMemo(
    () => (paths.size === 0 ? [] : listing.filter((e) => paths.has(e.path))),
    [listing, paths],
  );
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
