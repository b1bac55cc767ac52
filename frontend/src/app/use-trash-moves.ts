import { useState, type RefObject } from "react";
import type { ActionFailure } from "@/features/folder-browser/action-notice";
import { App, reasonOf } from "@/lib/bridge";
import type { FolderEntry } from "@/lib/types";

export interface TrashMoveOptions {
  /** The folder on screen, whose listing is asked for again after each move. */
  currentPath: RefObject<string | null>;
  load: (path: string) => Promise<void>;
  /** An entry reached the Trash (the found rows drop it). */
  removed: (path: string) => void;
  onTreeChanged?: () => void;
  /** Bytes that reached the Trash in one confirmed request. */
  moved: (size: number) => void;
  /** What failed of the last request, or null when all went well. */
  failed: (failure: ActionFailure | null) => void;
}

/**
 * Moving entries to the Trash: the entries asked for wait for the user's yes (`pending`); the
 * moves then run one after another, and the listing is asked for again after each one that
 * succeeded, so the entries leave the table as they reach the Trash. The failures are said
 * once, together, when the last move has ended.
 */
export function useTrashMoves(o: TrashMoveOptions) {
  const [pending, setPending] = useState<FolderEntry[] | null>(null);

  const confirm = () => {
    const entries = pending;
    if (!entries || entries.length === 0) return;
    void (async () => {
      const failed: ActionFailure["failed"] = [];
      let movedSize = 0;
      for (const entry of entries) {
        try {
          await App.MoveToTrash(entry.path);
        } catch (err) {
          console.error("Failed to delete:", err);
          failed.push({ name: entry.name, reason: reasonOf(err) });
          continue;
        }
        o.removed(entry.path);
        movedSize += entry.size;
        const path = o.currentPath.current;
        if (path !== null) await o.load(path);
        o.onTreeChanged?.();
      }
      o.failed(
        failed.length > 0
          ? { kind: "trash", total: entries.length, failed }
          : null,
      );
      if (failed.length < entries.length) o.moved(movedSize);
      // The dialog has long closed; clear only these entries, not ones picked since.
      setPending((p) => (p === entries ? null : p));
    })();
  };

  return { pending, ask: setPending, cancel: () => setPending(null), confirm };
}
