import { useCallback, useEffect, useRef, useState } from "react";
import { PlatformContext } from "@/components/platform";
import { SizeModeProvider } from "@/components/size-mode";
import { VolumesContext } from "@/components/volumes";
import { App, UpdateService, onUpdateStatus } from "@/lib/bridge";
import { LanguageSwitch } from "@/components/language-switch";
import {
  browserLanguage,
  changeLanguage,
  i18n,
  rememberedLanguage,
  shownLanguage,
} from "@/lib/i18n";
import type { FolderContents, Platform } from "@/lib/types";
import { DriveList } from "@/features/drives/drive-list";
import { UploadScan } from "@/features/drives/upload-scan";
import { FolderView } from "./folder-view";
import {
  PermissionDialog,
  type PermissionKind,
} from "@/features/permission/permission-dialog";
import { StatusBar } from "@/features/status-bar/status-bar";
import { UnreadableFolders } from "@/features/unreadable/unreadable-folders";
import {
  UpdateScreen,
  type UpdateStatus,
} from "@/features/update/update-screen";
import { useDrives } from "./use-drives";
import { useKept } from "./use-kept";
import { useScan } from "./use-scan";

/**
 * The page's root. Shows the update screen until the update check ends, then the sidebar, the
 * folder browser and the status bar. Holds the backend data that those show.
 */
export function MainWindow() {
  // Hook order is start-up order: the volume list is asked for first, then the scan events
  // are subscribed to, then the effect below runs the rest.
  const {
    drives,
    importedScans,
    partialDrives,
    markPartial,
    selectedDrive,
    selectDrive,
    refreshDrives,
  } = useDrives();
  const scan = useScan();
  const {
    scanning,
    progress,
    liveContents,
    startScan,
    rescan,
    rescanFolder,
    cancelScan,
  } = scan;

  const kept = useKept(selectedDrive, !scanning, refreshDrives);
  const { openNewest } = kept;
  const drivesRef = useRef(drives);
  drivesRef.current = drives;

  const [listing, setListing] = useState<FolderContents | null>(null);
  const [platform, setPlatform] = useState<Platform>("darwin");
  const [version, setVersion] = useState("");
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus | null>(
    "checking",
  );
  const [updateVersion, setUpdateVersion] = useState("");
  const [dialog, setDialog] = useState<PermissionKind | null>(null);
  const [languageKnown, setLanguageKnown] = useState(false);
  // The volume whose rescan was cancelled while its finished tree from before came back.
  const [rescanCancelled, setRescanCancelled] = useState<string | null>(null);
  // The volume whose unreadable folders are listed, and the folder last picked from that list.
  const [unreadableOf, setUnreadableOf] = useState<string | null>(null);
  const [openRequest, setOpenRequest] = useState<{ path: string } | null>(null);

  // The held listing always belongs to the selected volume. Answers and events can come late
  // (a listing for a volume the user has since left, a scan of another volume still running
  // in the background), and those must not land in the browser of the volume now selected.
  const selectedRef = useRef(selectedDrive);
  selectedRef.current = selectedDrive;
  const hold = useCallback((contents: FolderContents) => {
    if (contents.path === selectedRef.current) setListing(contents);
  }, []);

  useEffect(() => {
    const offStatus = onUpdateStatus((status, detail) => {
      switch (status) {
        case "checking":
          setUpdateStatus("checking");
          break;
        case "downloading":
          setUpdateStatus("downloading");
          if (detail) setUpdateVersion(detail);
          break;
        case "restarting":
          setUpdateStatus("restarting");
          break;
        default:
          // "up-to-date", "error" and anything else end the update screen; an error's text is
          // not shown.
          setUpdateStatus(null);
      }
    });

    UpdateService.GetCurrentVersion().then(
      (v) => setVersion(typeof v === "string" ? v : ""),
      () => {},
    );
    UpdateService.CheckAndApplyUpdate().catch(() => setUpdateStatus(null));

    App.GetPlatform().then(
      (p) => {
        setPlatform(p);
        if (p === "darwin") {
          App.HasFullDiskAccess().then(
            (granted) => {
              if (granted === false) setDialog("fda");
            },
            () => {},
          );
        } else if (p === "windows") {
          App.IsElevated().then(
            (elevated) => {
              if (elevated === false) setDialog("admin");
            },
            () => {},
          );
        }
      },
      () => {},
    );

    // The first language: the user's own pick when there is one; else the system's in the
    // window; the browser program answers "" (the machine's locale is not the reader's), and
    // the browser's languages decide.
    const known = () => setLanguageKnown(true);
    App.GetSystemLanguage()
      .then(
        (code) => {
          if (rememberedLanguage()) return;
          const languages =
            typeof navigator === "undefined" ? [] : (navigator.languages ?? []);
          return changeLanguage(
            code === "" ? browserLanguage(languages) : code,
          );
        },
        () => {},
      )
      .then(known, known);

    return offStatus;
  }, []);

  // The window's menus, choosers and dialogs speak the page's language, once the page knows
  // it (the window starts in the system's, which the page's English first drawing would undo).
  useEffect(() => {
    if (!languageKnown) return;
    let told = "";
    const tell = () => {
      const code = shownLanguage();
      if (code === told) return;
      told = code;
      App.SetLanguage(code, rememberedLanguage() === code).catch(() => {});
    };
    tell();
    i18n.on("languageChanged", tell);
    return () => i18n.off("languageChanged", tell);
  }, [languageKnown]);

  // Follow the scan live: each new top-folder listing becomes the one on screen.
  useEffect(() => {
    if (liveContents) hold(liveContents);
  }, [liveContents, hold]);

  // A completed scan changes the volume's scanned mark: fetch the list once more.
  const isComplete = progress?.isComplete ?? false;
  useEffect(() => {
    if (!scanning && isComplete) void refreshDrives();
  }, [scanning, isComplete, refreshDrives]);

  const handleSelect = useCallback(
    async (path: string) => {
      selectDrive(path);
      selectedRef.current = path;
      setListing(null);
      setRescanCancelled(null);
      // A volume with a kept scan and no tree in memory shows that scan at once; "Scan now"
      // in the status line makes a fresh one.
      const drive = drivesRef.current.find((d) => d.path === path);
      if (drive?.keptScanAt !== undefined && !drive.isScanned) {
        const opened = await openNewest(path);
        if (opened) {
          hold(opened);
          void refreshDrives();
          return;
        }
      }
      try {
        const contents = await startScan(path);
        if (contents) hold(contents);
      } catch (err) {
        console.error("Scan failed:", err);
      }
    },
    [selectDrive, startScan, hold, openNewest, refreshDrives],
  );

  const handleRescan = useCallback(
    async (path: string) => {
      selectDrive(path);
      selectedRef.current = path;
      setListing(null);
      setRescanCancelled(null);
      try {
        await rescan(path);
      } catch (err) {
        console.error("Rescan failed:", err);
      }
    },
    [selectDrive, rescan],
  );

  // An entry went to the Trash or a folder was read again: the volume's used and free figures
  // come from the system afresh, and the top listing (the status line's totals) from the tree.
  const handleTreeChanged = useCallback(() => {
    void refreshDrives();
    const drive = selectedRef.current;
    if (!drive) return;
    App.GetFolderContents(drive).then(
      (contents) => {
        if (contents) hold(contents);
      },
      (err) => console.error("Failed to load folder:", err),
    );
  }, [refreshDrives, hold]);

  // An imported scan is browsed like a volume; whether its rows may be opened, revealed or
  // moved to the Trash is the backend's word.
  const selectedImport = drives.some((d) => d.path === selectedDrive)
    ? undefined
    : importedScans.find((s) => s.path === selectedDrive);

  if (updateStatus !== null) {
    return <UpdateScreen status={updateStatus} version={updateVersion} />;
  }

  return (
    <PlatformContext value={platform}>
      <SizeModeProvider>
        <VolumesContext value={drives}>
          <PermissionDialog
            kind={dialog}
            onOpenChange={(open) => {
              if (!open) setDialog(null);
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
                  onSelectDrive={(path) => void handleSelect(path)}
                  onRescan={(path) => void handleRescan(path)}
                />
                <UploadScan
                  onImported={(scan) => void handleSelect(scan.path)}
                />
                <div className="mt-4">
                  <LanguageSwitch />
                </div>
              </aside>
              <main className="flex min-w-0 flex-1 flex-col overflow-hidden">
                <FolderView
                  drivePath={selectedDrive}
                  driveName={
                    drives.find((d) => d.path === selectedDrive)?.name ??
                    (selectedImport ? selectedImport.path : null)
                  }
                  initialContents={listing}
                  diskActions={
                    selectedImport ? selectedImport.diskActions : true
                  }
                  scanning={scanning}
                  onTreeChanged={handleTreeChanged}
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
              onCancelScan={() => {
                // A cancelled first scan leaves its partial tree behind, held as scanned; a
                // cancelled rescan gives back the finished tree it was to replace, shown again.
                const cancelled = scan.scanningDrive;
                void cancelScan().then(async () => {
                  if (!cancelled) return;
                  let kept: FolderContents | null = null;
                  if (cancelled === selectedRef.current) {
                    try {
                      kept = await App.GetFolderContents(cancelled);
                    } catch (err) {
                      console.error("Failed to load folder:", err);
                    }
                  }
                  if (kept && kept.isPartial === false) {
                    hold(kept);
                    setRescanCancelled(cancelled);
                  } else {
                    markPartial(cancelled);
                  }
                });
              }}
              rescanCancelled={
                !scanning &&
                rescanCancelled !== null &&
                rescanCancelled === selectedDrive
              }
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
              appVersion={version}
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
