import { createContext, useContext } from "react";
import type { DriveInfo } from "@/lib/types";

/** The volume list as the sidebar shows it, for the parts that name a volume by its path. */
export const VolumesContext = createContext<DriveInfo[]>([]);

/** The listed volume mounted exactly at `path`, if any. */
export function useVolumeAt(path: string): DriveInfo | undefined {
  return useContext(VolumesContext).find((d) => d.path === path);
}
