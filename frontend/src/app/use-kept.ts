import { useCallback, useEffect, useState } from "react";
import { App, onKeptFailed, onKeptSaved, reasonOf } from "@/lib/bridge";
import type { FolderContents, KeptScanInfo } from "@/lib/types";

/** A line about kept scans for the status bar, shown until dismissed. */
export interface KeptNotice {
  kind: "failed" | "openFailed";
  root: string;
  error: string;
}

export interface Kept {
  /** The kept scan the selected volume's tree comes from; null for a fresh scan. */
  info: KeptScanInfo | null;
  notice: KeptNotice | null;
  dismissNotice: () => void;
  /** Counts the scans kept and forgotten, so that lists of them are asked for afresh. */
  version: number;
  /** Another scan was kept or forgotten (a Forget action): lists are asked for again. */
  changed: () => void;
  /**
   * Opens the newest kept scan of `root`. Finishes with its top listing, or with null when
   * none is kept or it could not be read (the reason is then in `notice`).
   */
  openNewest: (root: string) => Promise<FolderContents | null>;
}

/**
 * The kept scans as the main window sees them: which one the selected tree comes from, the
 * failures to keep or open one (said once each), and the opening of the newest one.
 */
export function useKept(
  selected: string | null,
  settled: boolean,
  onSaved: () => void,
): Kept {
  const [info, setInfo] = useState<KeptScanInfo | null>(null);
  const [notice, setNotice] = useState<KeptNotice | null>(null);
  const [version, setVersion] = useState(0);
  const [opened, setOpened] = useState(0);
  const changed = useCallback(() => setVersion((v) => v + 1), []);

  useEffect(() => {
    const offSaved = onKeptSaved(() => {
      changed();
      onSaved();
    });
    const offFailed = onKeptFailed(({ root, error }) =>
      setNotice({ kind: "failed", root, error }),
    );
    return () => {
      offSaved();
      offFailed();
    };
  }, [changed, onSaved]);

  // Asked when the volume or the tree changes: a scan began or ended, a kept one opened.
  useEffect(() => {
    setInfo(null);
    if (!selected || !settled) return;
    let live = true;
    App.GetKeptScanInfo(selected).then(
      (answer) => {
        if (live) setInfo(answer && answer.id ? answer : null);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [selected, settled, opened]);

  const openNewest = useCallback(async (root: string) => {
    let id: string | undefined;
    try {
      id = (await App.GetKeptScans(root))?.[0]?.id;
    } catch {
      return null;
    }
    if (!id) return null;
    try {
      const contents = await App.OpenKeptScan(id);
      setOpened((n) => n + 1);
      return contents;
    } catch (err) {
      console.error("Failed to load folder:", err);
      setNotice({ kind: "openFailed", root, error: reasonOf(err) });
      return null;
    }
  }, []);

  const dismissNotice = useCallback(() => setNotice(null), []);
  return { info, notice, dismissNotice, version, changed, openNewest };
}
