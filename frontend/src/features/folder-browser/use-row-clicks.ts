import type * as React from "react";
import { useRef } from "react";
import type { FolderEntry } from "@/lib/types";
import type { Selection } from "./use-selection";

export interface RowClickOptions {
  rows: readonly FolderEntry[];
  /** The folder the rows belong to. */
  folderPath: string | null;
  /** The row index of a click, or -1 off the rows. */
  indexAt: (event: React.SyntheticEvent) => number;
  selection?: Selection;
  /** Makes row `index` the one the keyboard acts on. */
  choose: (index: number) => void;
  navigate: (path: string) => void;
  openFile: (path: string) => void;
}

/**
 * The mouse on the folder's rows: a click enters a folder or selects a file, Ctrl/Cmd+click and
 * Shift+click change the selection of rows, a double click opens a file. A double click whose
 * first click changed the folder never acts on the row that then lies under the pointer.
 */
export function useRowClicks(o: RowClickOptions) {
  // The folder and row of the last single click, to tell a double click on one row from two
  // clicks on two folders' rows.
  const firstClick = useRef<{ folder: string | null; path: string } | null>(
    null,
  );

  const onClick = (event: React.MouseEvent) => {
    const index = o.indexAt(event);
    if (index < 0) return;
    const entry = o.rows[index];
    const toggle = event.ctrlKey || event.metaKey;
    if (toggle || event.shiftKey) {
      // Selecting more rows never opens one.
      o.selection?.select(entry, { toggle, range: event.shiftKey }, o.rows);
      o.choose(index);
      firstClick.current = null;
      return;
    }
    // The later clicks of a double click act only in the folder where the first one landed:
    // after the first click entered a folder, the row now under the pointer is a stranger.
    if (event.detail > 1 && firstClick.current?.folder !== o.folderPath) return;
    if (event.detail <= 1) {
      firstClick.current = { folder: o.folderPath, path: entry.path };
    }
    // Entering a folder draws nothing in the folder being left: the listing is on its way,
    // and the page's time goes to the folder ahead (stepping back selects this row again).
    // An entry gone since the earlier scan is a trace: nothing to enter or open.
    if (entry.isDir && !entry.isRestricted && !entry.isGone) {
      o.navigate(entry.path);
      return;
    }
    if (event.detail <= 1) o.selection?.select(entry, {}, o.rows);
    o.choose(index);
  };

  const onDoubleClick = (event: React.MouseEvent) => {
    const entry = o.rows[o.indexAt(event)];
    const first = firstClick.current;
    if (!entry || entry.isDir || entry.isGone || !first) return;
    if (first.folder !== o.folderPath || first.path !== entry.path) return;
    o.openFile(entry.path);
  };

  const onMouseDown = (event: React.MouseEvent) => {
    // Shift+click extends the selection of rows, not of text.
    if (event.shiftKey) event.preventDefault();
  };

  return { onClick, onDoubleClick, onMouseDown };
}
