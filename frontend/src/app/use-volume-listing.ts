import { useCallback, useEffect, useRef, useState } from "react";
import { App } from "@/lib/bridge";
import {
  importedScanKey,
  type FolderContents,
  type ImportedScan,
} from "@/lib/types";
import type { useDrives } from "./use-drives";
import type { useScan } from "./use-scan";

/**
 * The top listing of the selected volume (what the folder view starts from and the status
 * line counts), and the steps that change it: choosing a volume (its scan), scanning it
 * again, a change to its tree, a scan cancelled.
 */
export function useVolumeListing(
  drives: ReturnType<typeof useDrives>,
  scan: ReturnType<typeof useScan>,
  /** Opens the newest kept scan of a volume; null when there is none or it was refused. */
  openKept?: (path: string) => Promise<FolderContents | null>,
) {
  const {
    selectedDrive,
    selectDrive,
    selectImport,
    refreshDrives,
    markPartial,
  } = drives;
  const drivesRef = useRef(drives.drives);
  drivesRef.current = drives.drives;
  const { scanning, progress, liveContents, startScan, rescan, cancelScan } =
    scan;
  const [listing, setListing] = useState<FolderContents | null>(null);
  // The volume whose rescan was cancelled while its finished tree from before came back.
  const [rescanCancelled, setRescanCancelled] = useState<string | null>(null);

  // The held listing always belongs to the selected volume. Answers and events can come late
  // (a listing for a volume the user has since left, a scan of another volume still running
  // in the background), and those must not land in the browser of the volume now selected.
  const selectedRef = useRef(selectedDrive);
  selectedRef.current = selectedDrive;
  const hold = useCallback((contents: FolderContents) => {
    if (contents.path === selectedRef.current) setListing(contents);
  }, []);
  // Several imported scans can share a root: the one chosen last is the one whose answer
  // counts.
  const importRef = useRef(drives.selectedImport);
  importRef.current = drives.selectedImport;

  // Follow the scan live: each new top-folder listing becomes the one on screen.
  useEffect(() => {
    if (liveContents) hold(liveContents);
  }, [liveContents, hold]);

  // A completed scan changes the volume's scanned mark: fetch the list once more. The count
  // of scans ended tells the folder cards and the save action to look again too.
  const isComplete = progress?.isComplete ?? false;
  const [scansEnded, setScansEnded] = useState(0);
  useEffect(() => {
    if (!scanning && isComplete) {
      void refreshDrives();
      setScansEnded((n) => n + 1);
    }
  }, [scanning, isComplete, refreshDrives]);

  const choose = useCallback(
    (path: string) => {
      selectDrive(path);
      selectedRef.current = path;
      setListing(null);
      setRescanCancelled(null);
    },
    [selectDrive],
  );

  const select = useCallback(
    async (path: string) => {
      choose(path);
      // A volume with a kept scan and no tree in memory shows that scan at once; "Scan now"
      // in the status line makes a fresh one.
      const drive = drivesRef.current.find((d) => d.path === path);
      if (openKept && drive?.keptScanAt !== undefined && !drive.isScanned) {
        const opened = await openKept(path);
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
    [choose, startScan, hold, openKept, refreshDrives],
  );

  // An imported scan is put in place under its root, then browsed like a volume.
  const selectImported = useCallback(
    async (scan: ImportedScan) => {
      choose(scan.path);
      selectImport(scan);
      const key = importedScanKey(scan);
      importRef.current = key;
      try {
        // An older backend holds one import per root, and names none: its path answers.
        const contents =
          scan.id === undefined
            ? await startScan(scan.path)
            : await App.OpenImportedScan(scan.id);
        if (contents && importRef.current === key) hold(contents);
      } catch (err) {
        console.error("Opening the imported scan failed:", err);
      }
    },
    [choose, selectImport, startScan, hold],
  );

  const scanAgain = useCallback(
    async (path: string, withoutExclusions = false) => {
      choose(path);
      try {
        await rescan(path, withoutExclusions);
      } catch (err) {
        console.error("Rescan failed:", err);
      }
    },
    [choose, rescan],
  );

  // An entry went to the Trash or a folder was read again: the volume's used and free figures
  // come from the system afresh, and the top listing (the status line's totals) from the tree.
  const treeChanged = useCallback(() => {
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

  // A cancelled first scan leaves its partial tree behind, held as scanned; a cancelled
  // rescan gives back the finished tree it was to replace, shown again.
  const cancel = () => {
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
  };

  return {
    listing,
    scansEnded,
    /** Whether the selected volume's rescan was cancelled and its tree from before is back. */
    rescanCancelled:
      !scanning &&
      rescanCancelled !== null &&
      rescanCancelled === selectedDrive,
    select,
    selectImported,
    scanAgain,
    treeChanged,
    cancel,
  };
}
