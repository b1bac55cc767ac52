import type {
  DriveInfo,
  FolderContents,
  FolderEntry,
  ScanProgress,
} from "@/lib/types";

export function drive(over: Partial<DriveInfo> = {}): DriveInfo {
  return {
    path: "/",
    name: "Macintosh HD",
    total: 500 * 1024 ** 3,
    used: 226.5 * 1024 ** 3,
    free: 273.5 * 1024 ** 3,
    usedPercent: 45.3,
    fileSystem: "apfs",
    isScanned: false,
    isNetwork: false,
    ...over,
  };
}

export function entry(
  over: Partial<FolderEntry> & { name: string },
): FolderEntry {
  const parent = "/";
  return {
    path: `${parent}${over.name}`,
    isDir: false,
    isRestricted: false,
    size: 0,
    pctParent: 0,
    itemCount: 0,
    modTime: "2024-01-05T10:30:00Z",
    ...over,
  };
}

export function folder(
  name: string,
  over: Partial<FolderEntry> = {},
): FolderEntry {
  return entry({ name, isDir: true, ...over });
}

export function listing(
  path: string,
  entries: FolderEntry[] | null,
  over: Partial<FolderContents> = {},
): FolderContents {
  const list = entries ?? [];
  return {
    path,
    entries,
    totalSize: list.reduce((n, e) => n + e.size, 0),
    folderCount: list.filter((e) => e.isDir).length,
    fileCount: list.filter((e) => !e.isDir).length,
    ...over,
  };
}

export function progress(over: Partial<ScanProgress> = {}): ScanProgress {
  return {
    drivePath: "/",
    itemsScanned: 12345,
    totalSize: 4.2 * 1024 ** 3,
    currentPath: "/Users",
    isComplete: false,
    elapsedMs: 67000,
    ...over,
  };
}
