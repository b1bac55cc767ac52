// The records that cross the bridge, as the backend encodes them. Sizes and counts arrive as JSON
// numbers; byte totals stay exact up to 2^53, far beyond any volume.

export interface ScanProgress {
  drivePath: string;
  itemsScanned: number;
  totalSize: number;
  /** Bytes of content found so far (totalSize counts what they take on disk). */
  totalApparentSize?: number;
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
  /** Bytes taken on disk (allocated blocks); each file once in a folder's total. */
  size: number;
  /** Bytes of content, counted by the same rules. */
  apparentSize?: number;
  pctParent: number;
  itemCount: number;
  /**
   * RFC 3339 text, or Unix seconds in entries decoded from a compact listing (NaN: unknown).
   * Read it through timeValue() and formatDate(), which take both.
   */
  modTime: string | number;
  /** A folder the scan could not read: its size and items are unknown, not zero. */
  isUnreadable?: boolean;
  /** Hard links of a file (1 for an ordinary file and for folders). */
  linkCount?: number;
  /** The mount point of another file system: never walked, counted in no total. */
  isOtherVolume?: boolean;
  /** A folder linked by a running scan whose own walk has not begun: its figures are not 0. */
  isNotScanned?: boolean;
  /**
   * The exclusion pattern that left the entry out ("pattern" when an imported file does not say
   * which): listed, never opened, counted in no total. Absent for an entry that was scanned.
   */
  excludedBy?: string;
  /**
   * While the tree is compared with an earlier scan: the change of `size` since then in bytes,
   * null for an entry that is new since. Absent when nothing is compared.
   */
  change?: number | null;
  /** The change of the apparent size, when the backend sends it apart (compact listings). */
  apparentChange?: number | null;
  /** An entry of the earlier scan that is gone since: its figures are the earlier ones. */
  isGone?: boolean;
}

export interface FolderContents {
  path: string;
  /** Null when the folder has no children. */
  entries: FolderEntry[] | null;
  totalSize: number;
  totalApparentSize?: number;
  folderCount: number;
  fileCount: number;
  /** From a tree whose scan did not finish (still running, cancelled or superseded). */
  isPartial?: boolean;
  /** Why the folder listed could not be read, as the system said it; "" when it was read. */
  unreadableReason?: string;
}

/**
 * A folder's listing as GetFolderListing sends it: a column per figure, entry i in row i of
 * each, and no path per entry (each is `prefix` + name). decodeListing() makes the
 * FolderContents the page works with.
 */
export interface FolderListing {
  path: string;
  prefix: string;
  names: string[];
  /** LISTING_* bits. */
  flags: number[];
  sizes: number[];
  apparentSizes: number[];
  /** 1 for ordinary entries. */
  linkCounts: number[];
  itemCounts: number[];
  /** Unix seconds; null where the time is unknown. */
  modTimes: (number | null)[];
  /**
   * While comparing with an earlier scan: each row's change since, in bytes on disk and of
   * content; null for a row that is new. Absent when not comparing.
   */
  changes?: (number | null)[];
  apparentChanges?: (number | null)[];
  totalSize: number;
  totalApparentSize: number;
  folderCount: number;
  fileCount: number;
  isPartial: boolean;
  /** Why the folder listed could not be read; "" when it was read. */
  unreadableReason?: string;
  /** The rows an exclusion pattern left out (LISTING_EXCLUDED), by row index: the pattern. */
  excludedBy?: Record<string, string>;
}

/** What tells an imported scan from the others, as the page keys and selects it. */
export const importedScanKey = (scan: ImportedScan) => scan.id ?? scan.path;

export const LISTING_FOLDER = 1;
export const LISTING_RESTRICTED = 2;
export const LISTING_UNREADABLE = 4;
/** A mount point of another file system inside the scanned tree. */
export const LISTING_OTHER_VOLUME = 8;
/** A folder linked into the tree whose walk has not begun (partial listings only). */
export const LISTING_NOT_SCANNED = 16;
/** Left out by an exclusion pattern: listed, never opened, counted in no total. */
export const LISTING_EXCLUDED = 32;
/** An entry of the earlier scan compared with that is gone since (after the live rows). */
export const LISTING_GONE = 64;

/** The user's kept settings (GetSettings). */
export interface UserSettings {
  exclusions: string[];
  /** Folders chosen for a scan, the latest first. */
  recentFolders: string[];
  /** Where they are kept; "" when nowhere. */
  configFile: string;
}

/** One folder a scan could not read, and the system's reason (GetUnreadableFolders). */
export interface UnreadableFolder {
  path: string;
  reason: string;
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
  /**
   * Free space the file system keeps from users (the root reservation): used, free and
   * reserved add up to the total. Absent from a backend that does not report it.
   */
  reserved?: number;
  /** When the newest kept scan of this volume finished (Unix seconds); absent when none. */
  keptScanAt?: number;
}

/** A finished scan kept on disk between runs (GetKeptScans). */
export interface KeptScan {
  /** Opaque; names the scan in OpenKeptScan, ForgetKeptScan and SetCompareScan. */
  id: string;
  /** The folder that was scanned. */
  root: string;
  /** When the scan finished, in Unix seconds. */
  scannedAt: number;
  entries: number;
  /** Bytes on disk of the whole tree, and of its content. */
  totalSize: number;
  totalApparentSize: number;
  /** The volume's used bytes at that time; 0 when unknown. */
  volumeUsed: number;
  /** What the kept file itself takes on disk. */
  fileBytes: number;
}

/** Which kept scan the tree shown comes from (null from GetKeptScanInfo: a fresh scan). */
export interface KeptScanInfo {
  id: string;
  scannedAt: number;
}

/** One row of GetWhatChanged: a folder or file whose size changed since the earlier scan. */
export interface ChangeRow {
  path: string;
  name: string;
  isDir: boolean;
  /** Now (0 for a gone entry), then (0 for a new one), and the difference. */
  size: number;
  before: number;
  change: number;
  isNew?: boolean;
  isGone?: boolean;
}

export interface WhatChanged {
  root: string;
  earlier: KeptScan;
  /** Largest absolute change first. */
  folders: ChangeRow[];
  files: ChangeRow[];
}

/** A scan read from an export file (ncdu's JSON format) rather than made here. */
export interface ImportedScan {
  /** The root path the file names: browsed like a volume's path. */
  path: string;
  /**
   * Names this import among those of the same root (two exports of one folder are two
   * scans); chosen by OpenImportedScan. An older backend sends none: one import per root.
   */
  id?: string;
  imported: true;
  /** When the scan was made, in Unix seconds; 0 when the file does not say. */
  scanTime: number;
  /** The program that wrote the file, as the file says (may be empty). */
  progname: string;
  progver: string;
  /** Files and folders in the tree, the top folder included. */
  entries: number;
  /** Bytes used on disk by the files of the tree. */
  size: number;
  /**
   * Whether open, reveal, Trash and rescan may act on it: its root is a folder on this machine.
   */
  diskActions: boolean;
}

export interface UpdateInfo {
  available: boolean;
  current_version: string;
  latest_version: string;
}

/** The platform names the backend reports; any other text is treated like "darwin". */
export type Platform = "darwin" | "windows" | "linux" | (string & {});

/** The kinds of file, in the backend's order (a tile's kind is its index here). */
export const FILE_KINDS = [
  "image",
  "video",
  "audio",
  "archive",
  "document",
  "code",
  "application",
  "system",
  "other",
] as const;
export type FileKind = (typeof FILE_KINDS)[number];

/** A tile's kind: a file kind's index, or one of these. */
export const TILE_FOLDER = 9;
export const TILE_PROTECTED_FOLDER = 10;

/**
 * One tile of a treemap answer: [parent, name, size, kind, smallerCount, smallerSize]. The
 * parent is the index of the enclosing folder's tile (-1 for the first, the folder asked for)
 * and always comes earlier; a folder's size is its tiles plus its remainder of "smaller items".
 */
export type TreemapTile = [
  parent: number,
  name: string,
  size: number,
  kind: number,
  smallerCount: number,
  smallerSize: number,
];

export interface TreemapAnswer {
  path: string;
  size: number;
  /** Bytes of the files of each kind anywhere below the folder. */
  kinds: Record<FileKind, number>;
  tiles: TreemapTile[];
  /** While comparing: each tile's change since the earlier scan in bytes (a new tile's: 0). */
  changes?: number[];
}

/** The largest files and leaf folders below a folder; pctParent is the share of the volume. */
export interface LargestAnswer {
  path: string;
  volumeSize: number;
  files: FolderEntry[];
  /** Folders holding files themselves: size and itemCount are of those files. */
  folders: FolderEntry[];
}

/** One batch of a name search's rows (FindByName), sent as they are found. */
export interface FindResults {
  query: number;
  rows: FolderEntry[];
  /** Matches counted so far; the final one when done. */
  total: number;
  done: boolean;
}

export interface SpaceByKindAnswer {
  path: string;
  size: number;
  files: number;
  kinds: { kind: FileKind; size: number; count: number }[];
  extensions: { extension: string; size: number; count: number }[];
}

/** One file deleted while a running program still holds it open: its blocks stay in use. */
export interface HeldOpenFile {
  program: string;
  pid: number;
  /** Bytes on disk. */
  size: number;
}

/** A snapshot the file system reports, with the bytes it alone keeps. */
export interface VolumeSnapshot {
  name: string;
  size: number;
}

/**
 * The used space of a volume that its finished scan did not find, and what explains it
 * (GetUnseenSpace). `notFound` is used minus found, never negative; `rest` is what nothing
 * explains.
 */
export interface UnseenSpace {
  path: string;
  used: number;
  found: number;
  notFound: number;
  heldOpen: HeldOpenFile[];
  heldOpenSize: number;
  unreadableFolders: number;
  snapshots: VolumeSnapshot[];
  rest: number;
}

/** What the Trash of the volume holds, as far as the tree of `path` sees it. */
export interface TrashInfo {
  /** The Trash folder inside the scanned tree, or "" when it lies outside it. */
  path: string;
  size: number;
  apparentSize: number;
  items: number;
}
