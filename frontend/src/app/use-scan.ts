import { useCallback, useEffect, useRef, useState } from "react";
import { App, onScanContents, onScanProgress } from "@/lib/bridge";
import type { FolderContents, ScanProgress } from "@/lib/types";

export interface Scan {
  scanning: boolean;
  scanningDrive: string | null;
  progress: ScanProgress | null;
  liveContents: FolderContents | null;
  /** Finishes with the top-folder listing when the backend had one, else with null. */
  startScan: (path: string) => Promise<FolderContents | null>;
  /** `withoutExclusions`: this one scan leaves nothing out (the patterns stay set). */
  rescan: (path: string, withoutExclusions?: boolean) => Promise<void>;
  /** Walks one folder of a scanned volume again; finishes when the walk is done. */
  rescanFolder: (path: string) => Promise<void>;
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

/**
 * How long a scan may go without any event before the page asks the backend where it stands.
 * The backend reports a running scan several times a second; a silence this long means the
 * event stream dropped (or dropped this page as a slow listener) and events were lost.
 */
export const SILENCE_MS = 2000;

/**
 * How long a scan's final progress waits for the final listing that follows it. The backend
 * sends the two back to back, but they can reach the page in two frames; drawn apart, the
 * status line said "Ready" over the previous tick's figures while the table was about to
 * re-sort under the pointer. Bounded, so that a listing that never comes ends nothing late.
 */
export const FINAL_PAIR_MS = 500;

/** The scan state, fed by the calls that start scans and by the scan events. */
export function useScan(): Scan {
  const [state, setState] = useState<ScanState>(idle);
  const stateRef = useRef(state);
  stateRef.current = state;
  // When the last scan event arrived (or a scan began): the watch below measures from it.
  const lastHeard = useRef(0);
  // The scan this page cancelled, with the time it had run, until a scan begins. A cancelled
  // scan sends no final events, so a last tick of it that was on its way (or waiting here for
  // the next frame) would bring back a scan that has ended, with nothing to end it again. A
  // scan begun elsewhere (another window of the browser) starts its clock afresh and is
  // followed.
  const cancelled = useRef<{ drive: string; elapsedMs: number } | null>(null);
  const dropPending = useRef(() => {});

  // Subscribed for the page's whole life, so no event is missed between two scans. The events
  // are taken in at most once per animation frame, the latest of each kind winning: a fast
  // scan sends far more of them than can be drawn, and each drawing of a big listing costs.
  useEffect(() => {
    let progress: ScanProgress | null = null;
    let contents: FolderContents | null = null;
    let frame = 0;
    let timer = 0;
    const flush = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = 0;
      timer = 0;
      const p = progress;
      const c = contents;
      progress = null;
      contents = null;
      setState((s) => {
        let next = s;
        if (p) {
          next = p.isComplete
            ? { ...next, progress: p, scanning: false, scanningDrive: null }
            : { ...next, progress: p, scanningDrive: p.drivePath };
        }
        if (c) next = { ...next, liveContents: c };
        return next;
      });
    };
    const schedule = () => {
      lastHeard.current = Date.now();
      if (progress?.isComplete && !contents) {
        // The end of a scan: taken in together with its final listing (see FINAL_PAIR_MS).
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        frame = 0;
        timer = window.setTimeout(flush, FINAL_PAIR_MS);
        return;
      }
      if (frame) return;
      clearTimeout(timer);
      frame = requestAnimationFrame(flush);
      // A hidden page gets no frames; its state still follows, only less often.
      timer = window.setTimeout(flush, 250);
    };
    dropPending.current = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = 0;
      timer = 0;
      progress = null;
      contents = null;
    };
    const offProgress = onScanProgress((p) => {
      const gone = cancelled.current;
      if (gone && p.drivePath === gone.drive && p.elapsedMs >= gone.elapsedMs)
        return;
      cancelled.current = null;
      progress = p;
      // The final listing follows: a tick's listing still waiting would show before it.
      if (p.isComplete) contents = null;
      schedule();
    });
    const offContents = onScanContents((c) => {
      if (cancelled.current?.drive === c.path) return;
      contents = c;
      schedule();
    });
    return () => {
      offProgress();
      offContents();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  // While a scan runs, a long silence makes the page ask where the scan stands, so a lost
  // final pair of events never leaves it showing a scan that has ended.
  const scanning = state.scanning || state.scanningDrive !== null;
  useEffect(() => {
    if (!scanning) return;
    let stopped = false;
    let asking = false;
    const check = async () => {
      const drive = stateRef.current.scanningDrive;
      if (asking || !drive || Date.now() - lastHeard.current < SILENCE_MS)
        return;
      asking = true;
      try {
        const running = await App.ScanningDrive();
        if (stopped || stateRef.current.scanningDrive !== drive) return;
        if (running === drive) {
          lastHeard.current = Date.now();
          return;
        }
        // The scan ended unheard. A finished volume has a fresh listing to show; a cancelled
        // or failed one keeps what the page had.
        const scanned = await App.IsDriveScanned(drive);
        const listing = scanned ? await App.GetFolderListing(drive) : null;
        if (stopped || stateRef.current.scanningDrive !== drive) return;
        setState((s) => ({
          ...s,
          scanning: false,
          scanningDrive: null,
          // A finished scan counts as one heard to its end: the volume list is fetched again
          // for its scanned mark.
          progress: scanned
            ? {
                drivePath: drive,
                itemsScanned: s.progress?.itemsScanned ?? 0,
                totalSize: s.progress?.totalSize ?? 0,
                currentPath: "",
                isComplete: true,
                elapsedMs: s.progress?.elapsedMs ?? 0,
              }
            : null,
          liveContents: listing ?? s.liveContents,
        }));
      } catch (err) {
        // The backend did not answer either; the next round asks again.
        console.warn("Could not ask for the scan state:", err);
      } finally {
        asking = false;
      }
    };
    const id = window.setInterval(() => void check(), SILENCE_MS / 2);
    return () => {
      stopped = true;
      clearInterval(id);
    };
  }, [scanning]);

  const begin = (path: string) => {
    cancelled.current = null;
    lastHeard.current = Date.now();
    setState((s) => ({
      ...s,
      scanning: true,
      scanningDrive: path,
      progress: null,
      liveContents: null,
    }));
  };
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

  const rescan = useCallback(
    async (path: string, withoutExclusions = false) => {
      begin(path);
      try {
        await (withoutExclusions
          ? App.ScanWithoutExclusions(path)
          : App.RescanDrive(path));
      } catch (err) {
        // No scan started: no spinner and no Cancel button for it.
        end();
        throw err;
      }
    },
    [],
  );

  const rescanFolder = useCallback(async (path: string) => {
    begin(path);
    try {
      await App.RescanFolder(path);
    } finally {
      // Its final events end the scanning state too; a refusal or a cancel sends none.
      end();
    }
  }, []);

  const cancelScan = useCallback(async () => {
    let failure: unknown = null;
    try {
      await App.CancelScan();
    } catch (err) {
      failure = err;
    }
    if (failure !== null) {
      // The backend refused: ask whether a scan still runs. If one does, the Cancel button
      // stays for another try; if none does, the scan ended on its own meanwhile.
      const drive = stateRef.current.scanningDrive;
      let running: string | null = null;
      try {
        running = await App.ScanningDrive();
      } catch {
        running = drive;
      }
      console.error("Cancel failed:", failure);
      if (running && running === drive) return;
    }
    const ended = stateRef.current.scanningDrive;
    if (ended !== null) {
      cancelled.current = {
        drive: ended,
        elapsedMs: stateRef.current.progress?.elapsedMs ?? 0,
      };
    }
    dropPending.current();
    // The listings stay, so the browser keeps what the cancelled scan had found.
    setState((s) => ({
      ...s,
      scanning: false,
      progress: null,
      scanningDrive: null,
    }));
  }, []);

  return { ...state, startScan, rescan, rescanFolder, cancelScan };
}
