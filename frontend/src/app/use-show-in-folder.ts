import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { FolderViewMode } from "@/features/folder-browser/view-switch";

export interface ShowInFolderOptions {
  /** Selects the entry at `path` when the listing of `folder` is shown. */
  arriveAt: (folder: string, path: string) => void;
  /** Leaves the found rows. */
  closeFind: () => void;
  /** Whether found rows are on screen (null: none). */
  findMode: string | null;
  setMode: (mode: FolderViewMode) => void;
  enter: (path: string) => void;
  focusView: () => void;
  currentPath: RefObject<string | null>;
  /** The folder whose listing is on screen. */
  shownPath: string | undefined;
}

/**
 * "Show in folder" leaves the found rows for the folder's table, with the entry selected there;
 * the focus follows once the table shows that folder, so the keyboard carries on from the
 * entry. Returns the action.
 */
export function useShowInFolder(o: ShowInFolderOptions) {
  const focusOnArrival = useRef<string | null>(null);
  const { arriveAt, closeFind, setMode, enter, currentPath } = o;
  const showInFolder = useCallback(
    (folder: string, path: string) => {
      arriveAt(folder, path);
      focusOnArrival.current = folder;
      closeFind();
      // The entry is shown selected among the rows of the table, not the map.
      setMode("table");
      if (folder !== currentPath.current) enter(folder);
    },
    [arriveAt, closeFind, setMode, enter, currentPath],
  );
  useEffect(() => {
    const folder = focusOnArrival.current;
    if (folder === null || o.findMode !== null || o.shownPath !== folder)
      return;
    focusOnArrival.current = null;
    o.focusView();
  });
  return showInFolder;
}
