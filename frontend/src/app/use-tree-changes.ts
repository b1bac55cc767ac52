import { useCallback, useState, type RefObject } from "react";
import type { ActionFailure } from "@/features/folder-browser/action-notice";
import { useTrash } from "@/features/folder-browser/trash-notice";
import type { TrashInfo } from "@/lib/types";
import { useRescanFolder } from "./use-rescan-folder";
import { useTrashMoves } from "./use-trash-moves";

export interface TreeChangeOptions {
  drivePath: string | null;
  /** The folder on screen, whose listing is asked for again after a change. */
  currentPath: RefObject<string | null>;
  load: (path: string) => Promise<void>;
  /** Entries at or below `path` left the tree (the found rows drop them). */
  removed: (path: string) => void;
  onTreeChanged?: () => void;
  onRescanFolder?: (path: string) => Promise<void>;
}

/**
 * What changes the tree under the browser: moves to the Trash, the Trash emptied, a folder
 * walked again; each asks for the folder on screen and the tree's figures afresh, and a
 * refusal is said in the one failure notice.
 */
export function useTreeChanges(o: TreeChangeOptions) {
  const { currentPath, load, removed, onTreeChanged } = o;
  const [failure, setFailure] = useState<ActionFailure | null>(null);
  // The Trash emptied: every figure of the tree is asked for afresh.
  const trashEmptied = useCallback(
    (held: TrashInfo) => {
      // The found rows lose what was in the Trash (the freedesktop Trash keeps it in files/).
      if (held.path) removed(`${held.path}/files`);
      const path = currentPath.current;
      if (path !== null) void load(path);
      onTreeChanged?.();
    },
    [removed, load, onTreeChanged, currentPath],
  );
  const trash = useTrash(o.drivePath, trashEmptied);
  const moves = useTrashMoves({
    currentPath,
    load,
    removed,
    onTreeChanged,
    moved: trash.moved,
    failed: setFailure,
  });
  const rescanFolder = useRescanFolder(
    o.onRescanFolder,
    currentPath,
    load,
    setFailure,
    onTreeChanged,
  );
  return {
    failure,
    dismissFailure: () => setFailure(null),
    trash,
    moves,
    rescanFolder,
  };
}
