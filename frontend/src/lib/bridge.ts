// The one module that talks to the backend. The shell injects `window.go` (bound methods, each
// returning a promise that rejects with the error's message text) and `window.runtime` (event
// subscriptions) before the page script runs. Everything else on the page goes through the typed
// wrappers below, so a renamed method or a changed record shows up as a compile error here.
//
// Paths are handed over exactly as they were received: names that are not valid UTF-8 arrive
// with lone surrogates, and only the unchanged string leads back to the same bytes on disk.

import { decodeListing } from "./listing";
import type {
  DriveInfo,
  FindResults,
  FolderContents,
  FolderListing,
  LargestAnswer,
  SpaceByKindAnswer,
  ImportedScan,
  KeptScan,
  KeptScanInfo,
  UnreadableFolder,
  ScanProgress,
  TrashInfo,
  TreemapAnswer,
  UnseenSpace,
  UpdateInfo,
  UserSettings,
  WhatChanged,
} from "./types";

type BoundMethod = (...args: unknown[]) => Promise<unknown>;
type BoundObject = Record<string, BoundMethod | undefined>;

interface GoBindings {
  main?: { App?: BoundObject };
  updater?: { UpdateService?: BoundObject };
}

interface Runtime {
  EventsOn?: (
    name: string,
    // The event's arguments as the backend sent them; each subscriber states their types.
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    callback: (...args: any[]) => void,
  ) => (() => void) | undefined;
}

declare global {
  interface Window {
    go?: GoBindings;
    runtime?: Runtime;
  }
}

function invoke<T>(
  object: "main.App" | "updater.UpdateService",
  method: string,
  ...args: unknown[]
): Promise<T> {
  const target =
    object === "main.App"
      ? window.go?.main?.App
      : window.go?.updater?.UpdateService;
  const fn = target?.[method];
  if (typeof fn !== "function") {
    // Same shape as a backend failure: a rejected promise carrying a plain message text.
    return Promise.reject(`${object}.${method} is not available`);
  }
  try {
    return fn(...args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

const app = <T>(method: string, ...args: unknown[]) =>
  invoke<T>("main.App", method, ...args);
const updater = <T>(method: string, ...args: unknown[]) =>
  invoke<T>("updater.UpdateService", method, ...args);

/** The bound methods of `App`. */
export const App = {
  /** Whether the tree cached under `drivePath` can be saved: scanned, and its scan finished. */
  CanSaveScan: (drivePath: string) => app<boolean>("CanSaveScan", drivePath),
  CancelScan: () => app<null>("CancelScan"),
  /** Checks that `path` is a folder and keeps it among the recent folders; its cleaned path. */
  ChooseFolder: (path: string) => app<string>("ChooseFolder", path),
  CopyToClipboard: (text: string) => app<null>("CopyToClipboard", text),
  EmptyTrash: () => app<TrashInfo>("EmptyTrash"),
  /** `apparent`: the rows' sizes and ranking by apparent size, else by size on disk. */
  FindByName: (
    path: string,
    pattern: string,
    query: number,
    apparent = false,
  ) =>
    app<{ query: number; total: number; shown: number }>(
      "FindByName",
      path,
      pattern,
      query,
      apparent,
    ),
  ForgetFolder: (path: string) => app<null>("ForgetFolder", path),
  GetDrives: () => app<DriveInfo[] | null>("GetDrives"),
  GetFolderContents: (path: string) =>
    app<FolderContents | null>("GetFolderContents", path),
  /** A folder's listing, fetched in its compact form (see FolderListing) and decoded. */
  GetFolderListing: (path: string) =>
    app<FolderListing | null>("GetFolderListing", path).then((listing) =>
      listing ? decodeListing(listing) : null,
    ),
  GetLargest: (path: string, kind: string, apparent = false) =>
    app<LargestAnswer>("GetLargest", path, kind, apparent),
  GetImportedScans: () => app<ImportedScan[] | null>("GetImportedScans"),
  /** The scans kept of `root` (all roots for ""), newest first. */
  GetKeptScans: (root: string) => app<KeptScan[] | null>("GetKeptScans", root),
  /** Null when the tree of `root` is a fresh scan, else the kept scan it was opened from. */
  GetKeptScanInfo: (root: string) =>
    app<KeptScanInfo | null>("GetKeptScanInfo", root),
  /** The kept scan the tree of `root` is compared with, or null. */
  GetCompareScan: (root: string) =>
    app<KeptScan | null>("GetCompareScan", root),
  /** The largest changes across the tree of `root` since its compare scan. */
  GetWhatChanged: (root: string, apparent: boolean, limit: number) =>
    app<WhatChanged>("GetWhatChanged", root, apparent, limit),
  ForgetAllKeptScans: () => app<null>("ForgetAllKeptScans"),
  ForgetKeptScan: (id: string) => app<null>("ForgetKeptScan", id),
  GetParentPath: (path: string) => app<string>("GetParentPath", path),
  GetPlatform: () => app<string>("GetPlatform"),
  GetSettings: () => app<UserSettings>("GetSettings"),
  GetSpaceByKind: (path: string, apparent = false) =>
    app<SpaceByKindAnswer>("GetSpaceByKind", path, apparent),
  GetSystemLanguage: () => app<string>("GetSystemLanguage"),
  GetTrashInfo: (path: string) => app<TrashInfo>("GetTrashInfo", path),
  /** The folders below `path` that the scan could not read, with the system's reasons. */
  GetUnreadableFolders: (path: string) =>
    app<UnreadableFolder[] | null>("GetUnreadableFolders", path),
  GetTreemap: (
    path: string,
    depth: number,
    tileBudget: number,
    apparent = false,
  ) => app<TreemapAnswer>("GetTreemap", path, depth, tileBudget, apparent),
  /** The used space of a scanned volume that its scan did not find, and why. */
  GetUnseenSpace: (path: string) => app<UnseenSpace>("GetUnseenSpace", path),
  HasFullDiskAccess: () => app<boolean>("HasFullDiskAccess"),
  IsDriveScanned: (drivePath: string) =>
    app<boolean>("IsDriveScanned", drivePath),
  IsDrivePartial: (drivePath: string) =>
    app<boolean>("IsDrivePartial", drivePath),
  ImportScanFile: (path: string) => app<ImportedScan>("ImportScanFile", path),
  IsElevated: () => app<boolean>("IsElevated"),
  /** The folders in `path` whose names begin with `prefix`, as full paths (at most 100). */
  ListSubfolders: (path: string, prefix: string) =>
    app<string[] | null>("ListSubfolders", path, prefix),
  MoveToTrash: (path: string) => app<null>("MoveToTrash", path),
  /** The browser program: a scan is saved as a download (the window has its own menu). */
  OffersDownloads: () => app<boolean>("OffersDownloads"),
  /** Makes the imported scan `id` the one its root answers from; its top listing. */
  OpenImportedScan: (id: string) => app<FolderContents>("OpenImportedScan", id),
  /** Shows a kept scan's tree at once; its root then answers from it until a fresh scan. */
  OpenKeptScan: (id: string) => app<FolderContents>("OpenKeptScan", id),
  OpenFile: (path: string) => app<null>("OpenFile", path),
  OpenFullDiskAccessSettings: () => app<null>("OpenFullDiskAccessSettings"),
  OpenInExplorer: (path: string) => app<null>("OpenInExplorer", path),
  RelaunchElevated: () => app<null>("RelaunchElevated"),
  RescanDrive: (drivePath: string) => app<null>("RescanDrive", drivePath),
  RescanFolder: (path: string) => app<null>("RescanFolder", path),
  ScanFolder: (drivePath: string) =>
    app<FolderContents | null>("ScanFolder", drivePath),
  ScanningDrive: () => app<string>("ScanningDrive"),
  /** Scans `path` again for once leaving nothing out; the patterns stay set. */
  ScanWithoutExclusions: (path: string) =>
    app<null>("ScanWithoutExclusions", path),
  /** Rejects a list with a pattern it cannot parse, with that pattern's error. */
  SetExclusions: (patterns: string[]) => app<null>("SetExclusions", patterns),
  SelectDrive: (drivePath: string) => app<null>("SelectDrive", drivePath),
  /** Compares the tree of `root` with the kept scan `id`; "" compares with nothing. */
  SetCompareScan: (root: string, id: string) =>
    app<null>("SetCompareScan", root, id),
  /**
   * The page's language ("en" or "ro"), so the window's own menus and dialogs speak it;
   * `chosen` when the user picked it with the switch (the window keeps it for the next start).
   */
  SetLanguage: (code: string, chosen: boolean) =>
    app<null>("SetLanguage", code, chosen),
} as const;

/** A rejection's value as text: the backend rejects with its message text. */
export const reasonOf = (err: unknown): string =>
  typeof err === "string"
    ? err
    : err instanceof Error
      ? err.message
      : String(err);

/** The backend takes uploads of up to 2 GiB; a larger one is refused before it is sent whole. */
export const UPLOAD_TOO_LARGE = "upload too large";

/**
 * Sends a file the user picked to the backend, which imports it as a scan (as `--open` does).
 * Resolves with the imported scan's record; rejects with the message text, as a bound method.
 */
export async function uploadScanFile(file: File): Promise<ImportedScan> {
  let response: Response;
  try {
    response = await fetch(`/upload?name=${encodeURIComponent(file.name)}`, {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream" },
      body: file,
    });
  } catch (err) {
    throw String((err as Error | undefined)?.message ?? err);
  }
  if (response.status === 413) throw UPLOAD_TOO_LARGE;
  let body: { result?: ImportedScan; error?: string } | null;
  try {
    body = (await response.json()) as typeof body;
  } catch {
    throw `bridge: HTTP ${response.status}`;
  }
  if (body && typeof body.error === "string") throw body.error;
  if (!body?.result) throw `bridge: HTTP ${response.status}`;
  return body.result;
}

/**
 * Where the browser saves the export of the scan under `root` from, or null for a path that
 * cannot be put in an address (a name that is not UTF-8).
 */
export function scanDownloadAddress(root: string): string | null {
  try {
    return `/download?root=${encodeURIComponent(root)}`;
  } catch {
    return null;
  }
}

/** The bound methods of `UpdateService`. */
export const UpdateService = {
  ApplyUpdate: () => updater<null>("ApplyUpdate"),
  CheckAndApplyUpdate: () => updater<null>("CheckAndApplyUpdate"),
  CheckForUpdates: () => updater<boolean>("CheckForUpdates"),
  GetCurrentVersion: () => updater<string>("GetCurrentVersion"),
  GetLatestVersion: () => updater<string>("GetLatestVersion"),
  GetUpdateInfo: () => updater<UpdateInfo>("GetUpdateInfo"),
  RestartApp: () => updater<null>("RestartApp"),
  Startup: (context: unknown) => updater<null>("Startup", context),
} as const;

export type AppMethod = keyof typeof App;
export type UpdateServiceMethod = keyof typeof UpdateService;

/** The events the backend sends, with the arguments each delivers in order. */
export interface BridgeEvents {
  "scan:progress": [progress: ScanProgress];
  "scan:contents": [contents: FolderContents];
  "update:status": [status: string, detail?: string];
  "find:results": [results: FindResults];
  "scan:imported": [scan: ImportedScan];
  /** The window's menu asks for the Trash to be emptied (the page asks the user first). */
  "trash:empty": [];
  /** A folder chosen in the window's own chooser or dropped on the window, to be scanned. */
  "folder:chosen": [path: string];
  /** A finished scan of `root` was kept on disk. */
  "kept:saved": [saved: { root: string; id: string }];
  /** Keeping a scan of `root` failed (sent once per failure). */
  "kept:failed": [failed: { root: string; error: string }];
}

function on<E extends keyof BridgeEvents>(
  name: E,
  callback: (...args: BridgeEvents[E]) => void,
): () => void {
  const subscribe = window.runtime?.EventsOn;
  if (typeof subscribe !== "function") return () => {};
  const off = subscribe(name, callback);
  return typeof off === "function" ? off : () => {};
}

export const onScanProgress = (cb: (progress: ScanProgress) => void) =>
  on("scan:progress", cb);
export const onScanContents = (cb: (contents: FolderContents) => void) =>
  on("scan:contents", cb);
export const onUpdateStatus = (cb: (status: string, detail?: string) => void) =>
  on("update:status", cb);
export const onFindResults = (cb: (results: FindResults) => void) =>
  on("find:results", cb);
export const onScanImported = (cb: (scan: ImportedScan) => void) =>
  on("scan:imported", cb);
export const onEmptyTrashAsked = (cb: () => void) => on("trash:empty", cb);
export const onFolderChosen = (cb: (path: string) => void) =>
  on("folder:chosen", cb);
export const onKeptSaved = (
  cb: (saved: { root: string; id: string }) => void,
) => on("kept:saved", cb);
export const onKeptFailed = (
  cb: (failed: { root: string; error: string }) => void,
) => on("kept:failed", cb);
