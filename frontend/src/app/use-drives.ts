import { useCallback, useEffect, useState } from "react";
import { App, onScanImported } from "@/lib/bridge";
import {
  importedScanKey,
  type DriveInfo,
  type ImportedScan,
} from "@/lib/types";

export interface Drives {
  drives: DriveInfo[];
  /** Scans read from export files that the backend still holds, in the order imported. */
  importedScans: ImportedScan[];
  /** Scanned volumes whose tree is partial: their scan was cancelled or superseded. */
  partialDrives: ReadonlySet<string>;
  /** Notes a partial tree the page knows of before the next fetch (a scan it cancelled). */
  markPartial: (path: string) => void;
  selectedDrive: string | null;
  /** The key (importedScanKey) of the imported scan selected, or null for none. */
  selectedImport: string | null;
  /** Selects a volume or folder by its path; no imported scan is selected then. */
  selectDrive: (path: string) => void;
  /** Selects an imported scan: its root path and which of that root's imports it is. */
  selectImport: (scan: ImportedScan) => void;
  /** Fetches the list again; finishes once the answer has been taken. Never rejects. */
  refreshDrives: () => Promise<void>;
}

/** The volume list, fetched when the page starts, and the selected volume. */
export function useDrives(): Drives {
  const [drives, setDrives] = useState<DriveInfo[]>([]);
  const [importedScans, setImportedScans] = useState<ImportedScan[]>([]);
  const [selectedDrive, setSelectedDrive] = useState<string | null>(null);
  const [selectedImport, setSelectedImport] = useState<string | null>(null);
  const selectDrive = useCallback((path: string) => {
    setSelectedDrive(path);
    setSelectedImport(null);
  }, []);
  const selectImport = useCallback((scan: ImportedScan) => {
    setSelectedDrive(scan.path);
    setSelectedImport(importedScanKey(scan));
  }, []);
  const [partialDrives, setPartialDrives] = useState<ReadonlySet<string>>(
    () => new Set(),
  );

  const refreshDrives = useCallback(async () => {
    const drivesAnswer = App.GetDrives();
    // A rescan replaces an imported tree, so the imported list is asked for every time too.
    App.GetImportedScans().then(
      (answer) => setImportedScans(Array.isArray(answer) ? answer : []),
      () => {},
    );
    let list: DriveInfo[];
    try {
      const answer = await drivesAnswer;
      list = Array.isArray(answer) ? answer : [];
      setDrives(list);
    } catch {
      // The previous list stays; an empty one keeps showing its placeholders.
      return;
    }
    // Only a scanned volume can hold a partial tree.
    const partial = await Promise.all(
      list
        .filter((d) => d.isScanned)
        .map((d) =>
          App.IsDrivePartial(d.path).then(
            (p) => (p === true ? d.path : null),
            () => null,
          ),
        ),
    );
    setPartialDrives(new Set(partial.filter((p) => p !== null)));
  }, []);

  useEffect(() => {
    void refreshDrives();
  }, [refreshDrives]);

  // A scan opened from the window's menu or uploaded by the page: its card shows at once.
  useEffect(
    () =>
      onScanImported(() => {
        App.GetImportedScans().then(
          (answer) => setImportedScans(Array.isArray(answer) ? answer : []),
          () => {},
        );
      }),
    [],
  );

  // The window's "Save Scan As…" writes the selected tree; only the page knows which it is.
  useEffect(() => {
    App.SelectDrive(selectedDrive ?? "").catch(() => {});
  }, [selectedDrive]);

  const markPartial = useCallback((path: string) => {
    setPartialDrives((set) => new Set(set).add(path));
  }, []);

  return {
    drives,
    importedScans,
    partialDrives,
    markPartial,
    selectedDrive,
    selectedImport,
    selectDrive,
    selectImport,
    refreshDrives,
  };
}
