// The records that cross the bridge, as the backend encodes them. Sizes and counts arrive as JSON
// numbers; byte totals stay exact up to 2^53, far beyond any volume.

export interface ScanProgress {
  drivePath: string;
  itemsScanned: number;
  totalSize: number;
  currentPath: string;
  isComplete: boolean;
  elapsedMs: number;
  /** Folders the scan could not read so far. */
  unreadableFolders?: number;
}

export interface FolderEntry {
  name: string;
  path: string;
  isDir: boolean;
  isRestricted: boolean;
  size: number;
  pctParent: number;
  itemCount: number;
  modTime: string;
  /** A folder the scan could not read: its size and items are unknown, not zero. */
  isUnreadable?: boolean;
}

export interface FolderContents {
  path: string;
  /** Null when the folder has no children. */
  entries: FolderEntry[] | null;
  totalSize: number;
  folderCount: number;
  fileCount: number;
  /** From a tree whose scan did not finish (still running, cancelled or superseded). */
  isPartial?: boolean;
}

export interface DriveInfo {
  path: string;
  name: string;
  total: number;
  used: number;
  free: number;
  usedPercent: number;
  fileSystem: string;
  isScanned: boolean;
  isNetwork: boolean;
}

export interface UpdateInfo {
  available: boolean;
  current_version: string;
  latest_version: string;
}

/** The platform names the backend reports; any other text is treated like "darwin". */
export type Platform = "darwin" | "windows" | "linux" | (string & {});
