import { useEffect, useRef } from "react";
import type { FolderEntry } from "@/lib/types";

/**
 * Mount points of other volumes seen in the listings of this drive: entering one offers a scan
 * of that volume instead of its (empty) listing. Returns whether a path is one of them.
 */
export function useOtherVolumes(
  drivePath: string | null,
  entries: FolderEntry[] | null | undefined,
) {
  const seen = useRef(new Set<string>());
  if (entries) {
    for (const e of entries) if (e.isOtherVolume) seen.current.add(e.path);
  }
  // A new drive starts from nothing.
  useEffect(() => {
    seen.current.clear();
  }, [drivePath]);
  return (path: string) => seen.current.has(path);
}
