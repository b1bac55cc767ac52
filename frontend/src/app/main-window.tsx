import { useState } from "react";
import { LanguageSwitch } from "@/components/language-switch";
import { PlatformContext } from "@/components/platform";
import { SizeModeProvider } from "@/components/size-mode";
import { VolumesContext } from "@/components/volumes";
import { DriveList } from "@/features/drives/drive-list";
import { UploadScan } from "@/features/drives/upload-scan";
import { SaveScan } from "@/features/drives/save-scan";
import { PermissionDialog } from "@/features/permission/permission-dialog";
import { StatusBar } from "@/features/status-bar/status-bar";
import { UnreadableFolders } from "@/features/unreadable/unreadable-folders";
import { UpdateScreen } from "@/features/update/update-screen";
import { ChosenFolders } from "./chosen-folders";
import { FolderView } from "./folder-view";
import { useStartup } from "./use-startup";
import { useVolumeListing } from "./use-volume-listing";
import { useDrives } from "./use-drives";
import { useKept } from "./use-kept";
import { useScan } from "./use-scan";
import { importedScanKey } from "@/lib/types";

/**
 * The page's root. Shows the update screen until the update check ends, then the sidebar, the
 * folder browser and the status bar. Holds the backend data that those show.
 */
export function MainWindow() {
  // Hook order is start-up order: the volume list is asked for first, then the scan events
  // are subscribed to, then useStartup asks for the rest.
  const volumes = useDrives();
  const { drives, importedScans, partialDrives, selectedDrive } = volumes;
  const { selectedImport } = volumes;
  const scan = useScan();
  const { scanning, progress, rescanFolder } = scan;
  const startup = useStartup();

  const kept = useKept(selectedDrive, !scanning, volumes.refreshDrives);
  const volume = useVolumeListing(volumes, scan, kept.openNewest);
  const { listing } = volume;
  const handleSelect = volume.select;
  const handleRescan = volume.scanAgain;
  // The volume whose unreadable folders are listed, and the folder last picked from that list.
  const [unreadableOf, setUnreadableOf] = useState<string | null>(null);
  const [openRequest, setOpenRequest] = useState<{ path: string } | null>(null);

  // An imported scan is browsed like a volume; whether its rows may be opened, revealed or
  // moved to the Trash is the backend's word.
  const selectedScan = drives.some((d) => d.path === selectedDrive)
    ? undefined
    : importedScans.find(
        (s) =>
          s.path === selectedDrive &&
          (selectedImport === null || importedScanKey(s) === selectedImport),
      );

  if (startup.updateStatus !== null) {
    return (
      <UpdateScreen
        status={startup.updateStatus}
        version={startup.updateVersion}
      />
    );
  }

  return (
    <PlatformContext value={startup.platform}>
      <SizeModeProvider>
        <VolumesContext value={drives}>
          <PermissionDialog
            kind={startup.dialog}
            onOpenChange={(open) => {
              if (!open) startup.closeDialog();
            }}
          />
          <div className="flex h-screen flex-col bg-background text-foreground">
            <div className="flex min-h-0 flex-1 overflow-hidden">
              <aside className="w-60 shrink-0 overflow-y-auto border-r bg-muted/30 p-3">
                <DriveList
                  drives={drives}
                  selectedDrive={selectedDrive}
                  scanningDrive={scan.scanningDrive}
                  partialDrives={partialDrives}
                  importedScans={importedScans}
                  selectedImport={selectedImport}
                  onSelectDrive={(path) => void handleSelect(path)}
                  onSelectImported={(chosen) =>
                    void volume.selectImported(chosen)
                  }
                  onRescan={(path) => void handleRescan(path)}
                />
                <ChosenFolders
                  selectedDrive={selectedDrive}
                  scanningDrive={scan.scanningDrive}
                  scansEnded={volume.scansEnded}
                  onSelect={(path) => void handleSelect(path)}
                  onRescan={(path, without) => void handleRescan(path, without)}
                />
                <UploadScan
                  selected={selectedDrive}
                  onImported={(scan) => void volume.selectImported(scan)}
                />
                <SaveScan
                  selected={selectedDrive}
                  scansEnded={volume.scansEnded}
                />
                <div className="mt-4">
                  <LanguageSwitch />
                </div>
              </aside>
              <main className="flex min-w-0 flex-1 flex-col overflow-hidden">
                <FolderView
                  // Two imports of one root: the other one's tree starts from its top.
                  key={selectedImport ?? undefined}
                  drivePath={selectedDrive}
                  driveName={
                    drives.find((d) => d.path === selectedDrive)?.name ??
                    selectedDrive
                  }
                  initialContents={listing}
                  diskActions={selectedScan ? selectedScan.diskActions : true}
                  scanning={scanning}
                  onTreeChanged={volume.treeChanged}
                  onRescanFolder={rescanFolder}
                  onScanVolume={(path) => void handleSelect(path)}
                  openRequest={openRequest}
                  keptVersion={kept.version}
                  keptShownId={kept.info?.id ?? null}
                />
              </main>
            </div>
            <StatusBar
              scanning={scanning}
              progress={progress}
              contents={listing}
              onCancelScan={volume.cancel}
              rescanCancelled={volume.rescanCancelled}
              onScanAgain={
                selectedDrive
                  ? () => void handleRescan(selectedDrive)
                  : undefined
              }
              onShowUnreadable={
                selectedDrive ? () => setUnreadableOf(selectedDrive) : undefined
              }
              keptScanAt={
                !scanning && listing?.path === selectedDrive
                  ? kept.info?.scannedAt
                  : undefined
              }
              onScanNow={
                selectedDrive
                  ? () => void handleRescan(selectedDrive)
                  : undefined
              }
              keptNotice={kept.notice}
              onDismissNotice={kept.dismissNotice}
              appVersion={startup.version}
            />
            <UnreadableFolders
              drivePath={unreadableOf}
              onClose={() => setUnreadableOf(null)}
              onOpenFolder={(path) => setOpenRequest({ path })}
            />
          </div>
        </VolumesContext>
      </SizeModeProvider>
    </PlatformContext>
  );
}
