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
}

interface State {
  paths: ReadonlySet<string>;
  anchor: string | null;
}

const NONE: State = { paths: new Set(), anchor: null };

/**
 * The rows selected in the folder table. It belongs to one folder: a new folder starts with
 * nothing selected, and a row that leaves the listing (moved to the Trash) leaves the selection.
 */
export function useSelection(
  folder: string | null,
  listing: readonly FolderEntry[],
): Selection {
  const [state, setState] = useState<{ folder: string | null } & State>({
    folder,
    ...NONE,
  });
  let current: State = state;
  if (state.folder !== folder) {
    current = NONE;
    setState({ folder, ...NONE });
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
            return { ...s, paths };
          }
        }
        if (mode.toggle) {
          const paths = new Set(s.paths);
          if (paths.has(path)) paths.delete(path);
          else paths.add(path);
          return { ...s, paths, anchor: path };
        }
        return { ...s, paths: new Set([path]), anchor: path };
      }),
    [],
  );

  const clear = useCallback(() => setState((s) => ({ ...s, ...NONE })), []);

  const paths = current.paths;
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
    () => ({ paths, entries, size, select, clear }),
    [paths, entries, size, select, clear],
  );
}
