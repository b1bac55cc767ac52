import { useCallback, useEffect, useState } from "react";
import { App } from "@/lib/bridge";
import type { DriveInfo } from "@/lib/types";

export interface Drives {
  drives: DriveInfo[];
  selectedDrive: string | null;
  selectDrive: (path: string) => void;
  /** Fetches the list again; finishes once the answer has been taken. Never rejects. */
  refreshDrives: () => Promise<void>;
}

/** The volume list, fetched when the page starts, and the selected volume. */
export function useDrives(): Drives {
  const [drives, setDrives] = useState<DriveInfo[]>([]);
  const [selectedDrive, setSelectedDrive] = useState<string | null>(null);

  const refreshDrives = useCallback(async () => {
    try {
      const list = await App.GetDrives();
      setDrives(Array.isArray(list) ? list : []);
    } catch {
      // The previous list stays; an empty one keeps showing its placeholders.
    }
  }, []);

  useEffect(() => {
    void refreshDrives();
  }, [refreshDrives]);

  return {
    drives,
    selectedDrive,
    selectDrive: setSelectedDrive,
    refreshDrives,
  };
}
