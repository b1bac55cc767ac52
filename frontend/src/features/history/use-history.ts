import { useCallback, useEffect, useRef, useState } from "react";
import { App } from "@/lib/bridge";
import type { KeptScan } from "@/lib/types";

export interface History {
  /** The scans kept of the root, newest first. */
  scans: KeptScan[];
  /** The kept scan the tree is compared with, or null. */
  compare: KeptScan | null;
  /** Compares with the kept scan `id` ("": with none); finishes once the backend has. */
  setCompare: (id: string) => Promise<void>;
  forget: (id: string) => Promise<void>;
  forgetAll: () => Promise<void>;
}

/**
 * The kept scans of `root` and the one its tree is compared with: asked for when the root
 * changes, when `version` says scans were kept or forgotten elsewhere, and when a scan ends
 * (a finished scan is compared with the one before it). `changed` is called after every
 * action here that changes what the tree is compared with (`afterScan` false: every listing
 * shown is asked afresh), and when a scan that ends is compared (`afterScan` true): the top
 * listings that came during the scan carry no changes.
 */
export function useHistory(
  root: string | null,
  version: number,
  scanning: boolean,
  changed: (afterScan: boolean) => void,
): History {
  const [scans, setScans] = useState<KeptScan[]>([]);
  const [compare, setCompareScan] = useState<KeptScan | null>(null);
  const rootRef = useRef(root);
  rootRef.current = root;
  const changedRef = useRef(changed);
  changedRef.current = changed;
  const wasScanning = useRef(scanning);

  const reload = useCallback(async () => {
    const asked = rootRef.current;
    if (!asked) return null;
    const [list, compared] = await Promise.all([
      App.GetKeptScans(asked).catch(() => null),
      App.GetCompareScan(asked).catch(() => null),
    ]);
    if (asked !== rootRef.current) return null;
    const shown = compared && compared.id ? compared : null;
    setScans(Array.isArray(list) ? list : []);
    setCompareScan(shown);
    return shown;
  }, []);

  useEffect(() => {
    setScans([]);
    setCompareScan(null);
  }, [root]);
  useEffect(() => {
    const ended = wasScanning.current && !scanning;
    wasScanning.current = scanning;
    if (scanning) return;
    void reload().then((compared) => {
      if (ended && compared) changedRef.current(true);
    });
  }, [root, version, scanning, reload]);

  const after = useCallback(
    async (action: Promise<unknown>) => {
      try {
        await action;
      } catch (err) {
        console.error("Failed to load folder:", err);
      }
      await reload();
      changed(false);
    },
    [reload, changed],
  );

  const setCompare = useCallback(
    (id: string) =>
      rootRef.current
        ? after(App.SetCompareScan(rootRef.current, id))
        : Promise.resolve(),
    [after],
  );
  const forget = useCallback(
    (id: string) => after(App.ForgetKeptScan(id)),
    [after],
  );
  const forgetAll = useCallback(() => after(App.ForgetAllKeptScans()), [after]);

  return { scans, compare, setCompare, forget, forgetAll };
}
