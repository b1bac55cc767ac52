// A stand-in for the shell's bridge: the same window.go / window.runtime surface the real one
// injects, answering from a table the test controls. Every call is recorded in order. A method
// can be held, so the test decides when (and in which order) its answers arrive.

import { act } from "@testing-library/react";
import type {
  AppMethod,
  BridgeEvents,
  UpdateServiceMethod,
} from "@/lib/bridge";
import { flagsOf } from "@/lib/listing";
import type { FolderContents, FolderListing } from "@/lib/types";

/**
 * The compact form the backend sends for a listing. Tests write listings as FolderContents;
 * answers and releases of GetFolderListing are sent in this form, as the backend would.
 */
export function encodeListing(contents: FolderContents): FolderListing {
  const entries = contents.entries ?? [];
  const path = contents.path;
  const prefix = path.endsWith("/") ? path : `${path}/`;
  return {
    path,
    prefix,
    names: entries.map((e) => e.name),
    flags: entries.map(flagsOf),
    sizes: entries.map((e) => e.size),
    apparentSizes: entries.map((e) => e.apparentSize ?? e.size),
    linkCounts: entries.map((e) => e.linkCount ?? 1),
    itemCounts: entries.map((e) => e.itemCount),
    modTimes: entries.map((e) => {
      const text = String(e.modTime);
      return text === "" || text.startsWith("0001-01-01")
        ? null
        : Date.parse(text) / 1000;
    }),
    totalSize: contents.totalSize,
    totalApparentSize: contents.totalApparentSize ?? contents.totalSize,
    folderCount: contents.folderCount,
    fileCount: contents.fileCount,
    isPartial: contents.isPartial ?? false,
    unreadableReason: contents.unreadableReason ?? "",
    ...(entries.some((e) => e.excludedBy)
      ? {
          excludedBy: Object.fromEntries(
            entries.flatMap((e, i) =>
              e.excludedBy ? [[String(i), e.excludedBy]] : [],
            ),
          ),
        }
      : {}),
    // A compared listing: a change column for each size (an entry without an apparent change
    // of its own changes by the same bytes in both).
    ...(entries.some((e) => e.change !== undefined)
      ? {
          changes: entries.map((e) => e.change ?? null),
          apparentChanges: entries.map((e) =>
            e.apparentChange !== undefined
              ? e.apparentChange
              : (e.change ?? null),
          ),
        }
      : {}),
  };
}

const asListing = (value: unknown) =>
  value && typeof value === "object" && "entries" in value
    ? encodeListing(value as FolderContents)
    : value;

type MethodName = AppMethod | UpdateServiceMethod;
type Answer = (...args: unknown[]) => unknown;

interface HeldCall {
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const updaterMethods: ReadonlySet<string> = new Set<UpdateServiceMethod>([
  "ApplyUpdate",
  "CheckAndApplyUpdate",
  "CheckForUpdates",
  "GetCurrentVersion",
  "GetLatestVersion",
  "GetUpdateInfo",
  "RestartApp",
  "Startup",
]);

export class FakeBridge {
  readonly calls: { method: MethodName; args: unknown[] }[] = [];
  private answers = new Map<string, Answer>();
  private held = new Map<string, HeldCall[]>();
  private holding = new Set<string>();
  private listeners = new Map<string, Set<(...args: unknown[]) => void>>();
  // The volume a scan runs on as far as the events and calls so far tell, so that the page's
  // own question about it (after a silence) gets the answer a real backend would give.
  private runningDrive = "";

  constructor() {
    // What a quiet macOS machine answers: no volumes, every permission granted, English.
    this.answer("GetDrives", null);
    this.answer("GetPlatform", "darwin");
    this.answer("HasFullDiskAccess", true);
    this.answer("IsElevated", true);
    this.answer("GetSystemLanguage", "en");
    this.answer("GetCurrentVersion", "1.8.0");
    this.answer("CheckAndApplyUpdate", null);
    for (const m of [
      "CancelScan",
      "CopyToClipboard",
      "MoveToTrash",
      "OpenFile",
      "OpenInExplorer",
      "OpenFullDiskAccessSettings",
      "RelaunchElevated",
      "RescanDrive",
      "RescanFolder",
      "ScanFolder",
      "GetFolderContents",
      "GetFolderListing",
      "SetLanguage",
      "GetUnseenSpace",
      "GetUnreadableFolders",
      "GetKeptScanInfo",
      "GetCompareScan",
      "SetCompareScan",
      "ForgetKeptScan",
      "ForgetAllKeptScans",
    ] as const)
      this.answer(m, null);
    // No scan is kept: a machine whose program never finished a scan before.
    this.answer("GetKeptScans", []);
    this.answer("ScanningDrive", () => this.runningDrive);
    this.answer("GetSettings", {
      exclusions: [],
      recentFolders: [],
      configFile: "",
    });
    this.answer("ChooseFolder", (path: unknown) => path);
    this.answer("OffersDownloads", false);
    this.answer("CanSaveScan", false);
    for (const m of [
      "ForgetFolder",
      "ListSubfolders",
      "ScanWithoutExclusions",
      "SetExclusions",
    ] as const)
      this.answer(m, null);
  }

  /** Answers every later call of `method` with `value`, or with what `fn` returns. */
  answer(method: MethodName, value: unknown): this {
    this.answers.set(
      method,
      typeof value === "function" ? (value as Answer) : () => value,
    );
    return this;
  }

  /** Makes every later call of `method` reject with `message`. */
  fail(method: MethodName, message: string): this {
    this.answers.set(method, () => Promise.reject(message));
    return this;
  }

  /** Keeps the calls of `method` waiting until release() or refuse(). */
  hold(method: MethodName): this {
    this.holding.add(method);
    return this;
  }

  heldCount(method: MethodName): number {
    return this.held.get(method)?.length ?? 0;
  }

  /** Answers the oldest waiting call of `method`. */
  async release(method: MethodName, value: unknown): Promise<void> {
    const call = this.takeHeld(method);
    const sent = method === "GetFolderListing" ? asListing(value) : value;
    await act(async () => call.resolve(sent));
  }

  /** Rejects the oldest waiting call of `method` with `message`. */
  async refuse(method: MethodName, message: string): Promise<void> {
    const call = this.takeHeld(method);
    await act(async () => call.reject(message));
  }

  callsTo(method: MethodName): unknown[][] {
    return this.calls.filter((c) => c.method === method).map((c) => c.args);
  }

  /** The backend sends an event; the page's listeners get the arguments in order. */
  async emit<E extends keyof BridgeEvents>(
    name: E,
    ...args: BridgeEvents[E]
  ): Promise<void> {
    this.follow(name, args);
    await act(async () => {
      for (const cb of this.listeners.get(name) ?? []) cb(...args);
      // Scan events are taken in once per animation frame: let that frame pass.
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
  }

  /** Delivers an event at once, outside act and without waiting for the page's next frame. */
  deliver<E extends keyof BridgeEvents>(name: E, ...args: BridgeEvents[E]) {
    this.follow(name, args);
    for (const cb of this.listeners.get(name) ?? []) cb(...args);
  }

  private follow(name: string, args: unknown[]) {
    if (name !== "scan:progress") return;
    const p = args[0] as { drivePath: string; isComplete: boolean };
    this.runningDrive = p.isComplete ? "" : p.drivePath;
  }

  listenerCount(name: keyof BridgeEvents): number {
    return this.listeners.get(name)?.size ?? 0;
  }

  /** Puts this fake where the page looks for the bridge. */
  install(): this {
    const bind = (names: Iterable<string>) => {
      const object: Record<string, (...args: unknown[]) => Promise<unknown>> =
        {};
      for (const name of names)
        object[name] = (...args) => this.invoke(name as MethodName, args);
      return object;
    };
    const appMethods = [
      ...this.answers.keys(),
      "GetImportedScans",
      "GetParentPath",
      "IsDriveScanned",
      "IsDrivePartial",
      "ScanningDrive",
    ].filter((m) => !updaterMethods.has(m));
    window.go = {
      main: { App: bind(appMethods) },
      updater: { UpdateService: bind(updaterMethods) },
    };
    window.runtime = {
      EventsOn: (name, callback) => {
        let set = this.listeners.get(name);
        if (!set) this.listeners.set(name, (set = new Set()));
        set.add(callback);
        return () => set.delete(callback);
      },
    };
    return this;
  }

  private invoke(method: MethodName, args: unknown[]): Promise<unknown> {
    this.calls.push({ method, args });
    if (method === "ScanFolder" || method === "RescanDrive")
      this.runningDrive = String(args[0]);
    if (method === "CancelScan") this.runningDrive = "";
    if (this.holding.has(method)) {
      return new Promise((resolve, reject) => {
        const list = this.held.get(method) ?? [];
        list.push({ args, resolve, reject });
        this.held.set(method, list);
      });
    }
    const answer = this.answers.get(method);
    try {
      const value = answer ? answer(...args) : null;
      if (method !== "GetFolderListing") return Promise.resolve(value);
      return Promise.resolve(value).then(asListing);
    } catch (err) {
      return Promise.reject(err);
    }
  }

  private takeHeld(method: MethodName): HeldCall {
    const call = this.held.get(method)?.shift();
    if (!call) throw new Error(`no call of ${method} is waiting`);
    return call;
  }
}
