import { useContext } from "react";
import { useTranslation } from "react-i18next";
import { VolumesContext } from "@/components/volumes";
import { FindPanel } from "@/features/find/find-panel";
import { FolderTable } from "@/features/folder-browser/folder-table";
import { OtherVolumePanel } from "@/features/folder-browser/other-volume-panel";
import { TreemapView } from "@/features/treemap/treemap-view";
import type { FolderEntry } from "@/lib/types";
import type { FolderBrowser } from "./use-folder-browser";

const EMPTY: FolderEntry[] = [];

export interface FolderRowsProps {
  browser: FolderBrowser;
  onScanVolume?: (path: string) => void;
  /** The kept scan the tree is compared with: the map is asked for afresh when it changes. */
  compareId?: string | null;
}

/**
 * What shows the folder's entries: the found rows while a finding view is open, the offer to
 * scan another volume at its mount point, else the map or the table.
 */
export function FolderRows({
  browser: b,
  onScanVolume,
  compareId = null,
}: FolderRowsProps) {
  const { t } = useTranslation();
  const { nav, shown, enter, goBack, goForward, scrollMemory } = b.listing;
  const currentPath = nav.currentPath;
  const volumes = useContext(VolumesContext);
  const crumbs = nav.breadcrumbs;
  return b.find.mode !== null && currentPath !== null ? (
    <FindPanel
      find={b.find}
      path={currentPath}
      volumePath={b.drivePath}
      scanning={b.scanning}
      actions={{
        ...b.actions,
        navigate: (path) => {
          b.find.close();
          enter(path);
        },
        showInFolder: b.showInFolder,
      }}
      diskActions={b.diskActions}
    />
  ) : currentPath !== null &&
    currentPath !== b.drivePath &&
    (b.otherVolume(currentPath) ||
      volumes.some((v) => v.path === currentPath)) ? (
    <OtherVolumePanel path={currentPath} onScan={onScanVolume} />
  ) : b.mode === "map" ? (
    <TreemapView
      path={currentPath}
      scanning={b.scanning}
      actions={b.actions}
      onBack={goBack}
      onForward={goForward}
      compareId={compareId}
    />
  ) : (
    <FolderTable
      entries={b.sized?.entries ?? EMPTY}
      actions={b.tableActions}
      onBack={goBack}
      onForward={goForward}
      label={t("table.label", {
        folder: crumbs.length > 0 ? crumbs[crumbs.length - 1].label : "",
      })}
      folderPath={shown?.path ?? null}
      scrollKey={
        shown && shown.path === currentPath ? String(nav.historyIndex) : null
      }
      scrollMemory={scrollMemory}
      diskActions={b.diskActions}
      selection={b.selection}
      onDeleteMany={b.trashMany}
      onRescanFolder={b.changes.rescanFolder}
      rescanDisabled={b.scanning}
      unreadableReason={shown?.unreadableReason ?? null}
    />
  );
}
