import { useCallback, type RefObject } from "react";
import type { ActionFailure } from "@/features/folder-browser/action-notice";
import { reasonOf } from "@/lib/bridge";
import type { FolderEntry } from "@/lib/types";

/**
 * A folder's Rescan Folder: walks it again, says a refusal, and asks for the folder on screen
 * and the tree's figures afresh either way. Undefined without `rescan` (nothing to offer).
 */
export function useRescanFolder(
  rescan: ((path: string) => Promise<void>) | undefined,
  currentPath: RefObject<string | null>,
  load: (path: string) => Promise<void>,
  failed: (failure: ActionFailure | null) => void,
  onTreeChanged?: () => void,
) {
  const rescanFolder = useCallback(
    (entry: FolderEntry) => {
      if (!rescan) return;
      void (async () => {
        try {
          await rescan(entry.path);
          failed(null);
        } catch (err) {
          console.error("Rescan failed:", err);
          failed({
            kind: "rescan",
            total: 1,
            failed: [{ name: entry.name, reason: reasonOf(err) }],
          });
        }
        const path = currentPath.current;
        if (path !== null) await load(path);
        onTreeChanged?.();
      })();
    },
    [rescan, currentPath, load, failed, onTreeChanged],
  );
  return rescan ? rescanFolder : undefined;
}
