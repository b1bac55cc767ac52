import { useContext } from "react";
import type { EntryActions } from "@/components/entry-menu";
import { VolumesContext } from "@/components/volumes";
import { FindPanel } from "@/features/find/find-panel";
import type { FindState } from "@/features/find/use-find";
import { FolderTable } from "@/features/folder-browser/folder-table";
import { OtherVolumePanel } from "@/features/folder-browser/other-volume-panel";
import type { Selection } from "@/features/folder-browser/use-selection";
import type { FolderViewMode } from "@/features/folder-browser/view-switch";
import { TreemapView } from "@/features/treemap/treemap-view";
import type { FolderContents, FolderEntry } from "@/lib/types";
import type { FolderListing } from "./use-folder-listing";

const EMPTY: FolderEntry[] = [];

export interface FolderRowsProps {
  listing: FolderListing;
  /** The listing on screen with the sizes of the size switch. */
  sized: FolderContents | null;
  find: FindState;
  mode: FolderViewMode;
  selection: Selection;
  /** The actions of the map and the found rows, and those of the table. */
  actions: EntryActions;
  tableActions: EntryActions;
  showInFolder: (folder: string, path: string) => void;
  trashMany: (entries: FolderEntry[]) => void;
  rescanFolder?: (entry: FolderEntry) => void;
  drivePath: string;
  scanning: boolean;
  diskActions: boolean;
  onScanVolume?: (path: string) => void;
  /** Whether a path is the mount point of another volume, seen in a listing of this drive. */
  otherVolume: (path: string) => boolean;
  /** The table's accessible name. */
  label: string;
  /** The kept scan the tree is compared with: the map is asked for afresh when it changes. */
  compareId?: string | null;
}

/**
 * What shows the folder's entries: the found rows while a finding view is open, the offer to
 * scan another volume at its mount point, else the map or the table.
 */
export function FolderRows({
  listing,
  sized,
  find,
  mode,
  selection,
  actions,
  tableActions,
  showInFolder,
  trashMany,
  rescanFolder,
  drivePath,
  scanning,
  diskActions,
  onScanVolume,
  otherVolume,
  label,
  compareId = null,
}: FolderRowsProps) {
  const { nav, shown, enter, goBack, goForward, scrollMemory } = listing;
  const currentPath = nav.currentPath;
  const volumes = useContext(VolumesContext);
  return find.mode !== null && currentPath !== null ? (
    <FindPanel
      find={find}
      path={currentPath}
      volumePath={drivePath}
      scanning={scanning}
      actions={{
        ...actions,
        navigate: (path) => {
          find.close();
          enter(path);
        },
        showInFolder,
      }}
      diskActions={diskActions}
    />
  ) : currentPath !== null &&
    currentPath !== drivePath &&
    (otherVolume(currentPath) ||
      volumes.some((v) => v.path === currentPath)) ? (
    <OtherVolumePanel path={currentPath} onScan={onScanVolume} />
  ) : mode === "map" ? (
    <TreemapView
      path={currentPath}
      scanning={scanning}
      actions={actions}
      onBack={goBack}
      onForward={goForward}
      compareId={compareId}
    />
  ) : (
    <FolderTable
      entries={sized?.entries ?? EMPTY}
      actions={tableActions}
      onBack={goBack}
      onForward={goForward}
      label={label}
      folderPath={shown?.path ?? null}
      scrollKey={
        shown && shown.path === currentPath ? String(nav.historyIndex) : null
      }
      scrollMemory={scrollMemory}
      diskActions={diskActions}
      selection={selection}
      onDeleteMany={trashMany}
      onRescanFolder={rescanFolder}
      rescanDisabled={scanning}
      unreadableReason={shown?.unreadableReason ?? null}
    />
  );
}
