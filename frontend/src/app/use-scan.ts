import { useCallback, useEffect, useState } from "react";
import { App, onScanContents, onScanProgress } from "@/lib/bridge";
import type { FolderContents, ScanProgress } from "@/lib/types";

export interface Scan {
  scanning: boolean;
  scanningDrive: string | null;
  progress: ScanProgress | null;
  liveContents: FolderContents | null;
  /** Finishes with the top-folder listing when the backend had one, else with null. */
  startScan: (path: string) => Promise<FolderContents | null>;
  rescan: (path: string) => Promise<void>;
  cancelScan: () => Promise<void>;
}

interface ScanState {
  scanning: boolean;
  scanningDrive: string | null;
  progress: ScanProgress | null;
  liveContents: FolderContents | null;
}

const idle: ScanState = {
  scanning: false,
  scanningDrive: null,
  progress: null,
  liveContents: null,
};

/** The scan state, fed by the calls that start scans and by the scan events. */
export function useScan(): Scan {
  const [state, setState] = useState<ScanState>(idle);

  // Subscribed for the page's whole life, so no event is missed between two scans.
  useEffect(() => {
    const offProgress = onScanProgress((progress) => {
      setState((s) =>
        progress.isComplete
          ? { ...s, progress, scanning: false, scanningDrive: null }
          : { ...s, progress, scanningDrive: progress.drivePath },
      );
    });
    const offContents = onScanContents((liveContents) => {
      setState((s) => ({ ...s, liveContents }));
    });
    return () => {
      offProgress();
      offContents();
    };
  }, []);

  const begin = (path: string) =>
    setState((s) => ({
      ...s,
      scanning: true,
      scanningDrive: path,
      progress: null,
      liveContents: null,
    }));
  const end = () =>
    setState((s) => ({ ...s, scanning: false, scanningDrive: null }));

  const startScan = useCallback(async (path: string) => {
    begin(path);
    let listing: FolderContents | null;
    try {
      listing = await App.ScanFolder(path);
    } catch (err) {
      end();
      throw err;
    }
    // A listing means the backend already holds this volume's tree (finished, or the scan
    // under way); null means a scan started, and its events will end it.
    if (listing) end();
    return listing ?? null;
  }, []);

  const rescan = useCallback(async (path: string) => {
    begin(path);
    await App.RescanDrive(path);
  }, []);

  const cancelScan = useCallback(async () => {
    await App.CancelScan();
    // The listings stay, so the browser keeps what the cancelled scan had found.
    setState((s) => ({
      ...s,
      scanning: false,
      progress: null,
      scanningDrive: null,
    }));
  }, []);

  return { ...state, startScan, rescan, cancelScan };
}
