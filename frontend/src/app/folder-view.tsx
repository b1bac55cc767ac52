import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";
import { App, reasonOf } from "@/lib/bridge";
import { formatSize } from "@/lib/format";
import type { FolderContents, FolderEntry, TrashInfo } from "@/lib/types";
import { Breadcrumbs } from "@/features/folder-browser/breadcrumbs";
import {
  ActionNotice,
  type ActionFailure,
} from "@/features/folder-browser/action-notice";
import { DeleteConfirmDialog } from "@/features/folder-browser/delete-confirm-dialog";
import { FolderTable } from "@/features/folder-browser/folder-table";
import { TreemapView } from "@/features/treemap/treemap-view";
import { useFolderNavigation } from "@/features/folder-browser/use-folder-navigation";
import { usePlatformLabels } from "@/components/use-platform-labels";
import { useSelection } from "@/features/folder-browser/use-selection";
import { useViewMode, ViewSwitch } from "@/features/folder-browser/view-switch";
import { SizeSwitch } from "@/features/folder-browser/size-switch";
import { OtherVolumePanel } from "@/features/folder-browser/other-volume-panel";
import { UnseenSpaceLine } from "@/features/folder-browser/unseen-space";
import { TrashNotice, useTrash } from "@/features/folder-browser/trash-notice";
import { useSizedListing } from "@/components/size-mode";
import { VolumesContext } from "@/components/volumes";
import { FindBar } from "@/features/find/find-bar";
import { FindPanel } from "@/features/find/find-panel";
import { useFind } from "@/features/find/use-find";
import { Button } from "@/components/ui/button";
import { OverTimeChart } from "@/features/history/over-time-chart";
import { useHistory } from "@/features/history/use-history";
import { WhatChangedPanel } from "@/features/history/what-changed";

export interface FolderViewProps {
  /** The selected drive, or null. */
  drivePath: string | null;
  /** The selected drive's own name, when known. */
  driveName?: string | null;
  /** The latest listing of that drive's top folder, live during a scan. */
  initialContents: FolderContents | null;
  scanning: boolean;
  /**
   * Whether rows may be opened, revealed or moved to the Trash: false for an imported scan
   * whose folders are not on this machine.
   */
  diskActions?: boolean;
  /**
   * Called after the tree changed under the view (an entry moved to the Trash, a folder read
   * again), so that the volume's figures and its top listing are asked for afresh.
   */
  onTreeChanged?: () => void;
  /** Walks one folder again; finishes when done, rejects with the backend's reason. */
  onRescanFolder?: (path: string) => Promise<void>;
  /** Scans the volume mounted at `path` (offered where another volume's mount point is). */
  onScanVolume?: (path: string) => void;
  /** A folder to go to, picked outside the browser (the list of unreadable folders). */
  openRequest?: { path: string } | null;
  /** Counts the scans kept and forgotten: the kept scans are asked for afresh. */
  keptVersion?: number;
  /** The kept scan the drive's tree was opened from, if it was. */
  keptShownId?: string | null;
}

const noAction = () => {};

const EMPTY: FolderEntry[] = [];

// The shell reports a failed action in its own way; the page only must not leave the
// rejection unhandled.
const report = (what: string) => (err: unknown) =>
  console.error(`${what} failed:`, err);
const openFile = (path: string) =>
  void App.OpenFile(path).catch(report("Open"));
const openInFileManager = (path: string) =>
  void App.OpenInExplorer(path).catch(report("Show in file manager"));
const copyPath = (path: string) =>
  void App.CopyToClipboard(path).catch(report("Copy path"));

// The mouse's back and forward buttons (the fourth and fifth).
const MOUSE_BACK = 3;
const MOUSE_FORWARD = 4;

/** Whether nothing the user could type into holds the focus any more. */
function focusLost(): boolean {
  const el = document.activeElement;
  return (
    el === null ||
    el === document.body ||
    !el.isConnected ||
    (el instanceof HTMLButtonElement && el.disabled)
  );
}

interface ShownListing {
  drive: string | null;
  listing: FolderContents | null;
}

/** The folder browser: crumbs, the table and the summary of the folder on screen. */
export function FolderView({
  drivePath,
  driveName = null,
  initialContents,
  scanning,
  diskActions = true,
  onTreeChanged,
  onRescanFolder,
  onScanVolume,
  openRequest = null,
  keptVersion = 0,
  keptShownId = null,
}: FolderViewProps) {
  const { t } = useTranslation();
  const nav = useFolderNavigation(drivePath, driveName);
  const [mode, setMode] = useViewMode();
  const labels = usePlatformLabels();
  const { currentPath, historyIndex, navigateTo, resetNavigation } = nav;
  const { goBack: navBack, goForward: navForward } = nav;
  const root = useRef<HTMLDivElement>(null);
  // Where each place of the history was scrolled to, by its position in the history.
  const scrollMemory = useRef(new Map<string, number>());
  const find = useFind(drivePath, currentPath);
  // The shown listing, tagged with the drive it was taken for. On a drive change it is
  // dropped in the same drawing, so the old drive's folder never shows under the new one.
  const [view, setView] = useState<ShownListing>({
    drive: drivePath,
    listing: null,
  });
  let shown = view.listing;
  if (view.drive !== drivePath) {
    shown = null;
    setView({ drive: drivePath, listing: null });
  }
  const [pending, setPending] = useState<FolderEntry[] | null>(null);
  const [failure, setFailure] = useState<ActionFailure | null>(null);
  // The listing with the sizes of the size switch: what the table, its sorting, its shares, the
  // selection and the summary all take.
  const sized = useSizedListing(shown);
  const selection = useSelection(sized?.path ?? null, sized?.entries ?? EMPTY);
  // Mount points of other volumes seen in the listings of this drive: entering one offers a
  // scan of that volume instead of its (empty) listing.
  const otherVolumes = useRef(new Set<string>());
  const volumes = useContext(VolumesContext);
  if (shown?.entries) {
    for (const e of shown.entries)
      if (e.isOtherVolume) otherVolumes.current.add(e.path);
  }
  // Set once the first top-folder listing of the current drive has been taken. No display
  // state: it changes nothing on screen by itself.
  const initialised = useRef(false);
  // Read by effects that must not re-run when the path alone changes.
  const currentPathRef = useRef(currentPath);
  currentPathRef.current = currentPath;
  // Paths with a listing request on its way, so the same folder is not asked for twice at once.
  const inFlight = useRef(new Map<string, number>());

  const show = useCallback(
    (drive: string | null, listing: FolderContents) =>
      setView((v) => (v.drive === drive ? { drive, listing } : v)),
    [],
  );

  // A folder entered from the table whose listing is still on its way: the step into it is
  // taken when the listing arrives, in the same drawing, so that the click itself draws
  // nothing and the engine's time goes to the folder ahead. Any other step meanwhile (back,
  // forward, a crumb, another folder) takes its place.
  const entering = useRef<string | null>(null);
  const takeStep = useCallback((path: string) => {
    if (entering.current !== path) return false;
    entering.current = null;
    return true;
  }, []);

  const load = useCallback(
    async (path: string) => {
      const counts = inFlight.current;
      counts.set(path, (counts.get(path) ?? 0) + 1);
      try {
        const listing = await App.GetFolderListing(path);
        // An answer that comes back after the user moved to another drive is dropped. It is
        // drawn at once: left to the scheduler, the drawing waits behind the engine's next
        // frame, which in WebKitGTK costs as much again as drawing the rows.
        if (listing)
          flushSync(() => {
            show(drivePath, listing);
            if (takeStep(path)) navigateTo(path);
          });
      } catch (err) {
        console.error("Failed to load folder:", err);
      } finally {
        const left = (counts.get(path) ?? 1) - 1;
        if (left > 0) counts.set(path, left);
        else counts.delete(path);
        // Without a listing no step is taken: the table stays on the folder it shows.
        takeStep(path);
      }
    },
    [drivePath, show, navigateTo, takeStep],
  );

  // The tree's changes since its earlier scan: the What changed view, in the table's place.
  const [changesOpen, setChangesOpen] = useState(false);
  const reloadShown = useCallback(() => {
    const path = currentPathRef.current;
    if (path !== null) void load(path);
    onTreeChanged?.();
  }, [load, onTreeChanged]);
  const history = useHistory(drivePath, keptVersion, scanning, reloadShown);

  // A new drive starts from nothing: its own first top-folder listing sets the place.
  useEffect(() => {
    setChangesOpen(false);
    initialised.current = false;
    entering.current = null;
    scrollMemory.current.clear();
    otherVolumes.current.clear();
  }, [drivePath]);

  useEffect(() => {
    if (!initialContents || !drivePath) return;
    if (!initialised.current) {
      show(drivePath, initialContents);
      resetNavigation(initialContents.path);
      initialised.current = true;
    } else if (currentPathRef.current === initialContents.path) {
      // Live listings refresh the table only while the user stays at the top folder; a
      // deeper folder keeps the listing fetched when it was entered.
      show(drivePath, initialContents);
    }
    // Only a new top-folder listing is news here; the drive change above resets the mark.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialContents]);

  // Bring the listing in line with the current path: after back and forward steps, and when an
  // answer arrives for a folder that is no longer current.
  const shownPath = shown?.path;
  useEffect(() => {
    if (currentPath === null || currentPath === shownPath) return;
    if (inFlight.current.has(currentPath)) return;
    void load(currentPath);
  }, [currentPath, shownPath, load]);

  const historyIndexRef = useRef(historyIndex);
  historyIndexRef.current = historyIndex;
  const enter = useCallback(
    (path: string, whenShown = false) => {
      // A second click on the folder just entered is not a step of its own.
      if (path === entering.current) return;
      entering.current = null;
      if (path === currentPathRef.current) return;
      // The places ahead are dropped from the history: a folder entered starts at its top.
      for (const key of [...scrollMemory.current.keys()]) {
        if (Number(key) > historyIndexRef.current)
          scrollMemory.current.delete(key);
      }
      if (whenShown) entering.current = path;
      // Asked for before any drawing: the answer travels while the page draws the new place.
      void load(path);
      if (!whenShown) navigateTo(path);
    },
    [navigateTo, load],
  );
  // From the table, the step waits for the listing (see `entering`). The map, the crumbs and
  // the found rows step at once: the map asks for its own picture of the new place.
  const enterFromTable = useCallback(
    (path: string) => enter(path, true),
    [enter],
  );
  const goBack = useCallback(() => {
    entering.current = null;
    navBack();
  }, [navBack]);
  const goForward = useCallback(() => {
    entering.current = null;
    navForward();
  }, [navForward]);

  // A folder picked outside the browser: entered as a crumb would be, each pick once.
  const handledRequest = useRef(openRequest);
  useEffect(() => {
    if (!openRequest || handledRequest.current === openRequest) return;
    handledRequest.current = openRequest;
    enter(openRequest.path);
  }, [openRequest, enter]);

  // Puts the focus on the rows: the table, or the map or the found rows in its place.
  const focusView = useCallback(() => {
    root.current
      ?.querySelector<HTMLElement>(
        '[data-slot="folder-table"], [data-slot="treemap"] [tabindex="0"], [data-slot="find-results"]',
      )
      ?.focus({ preventScroll: true });
  }, []);

  const onCrumb = useCallback(
    (path: string) => {
      // The crumb of the folder on screen stays there, and drops a step still on its way.
      enter(path);
      focusView();
    },
    [enter, focusView],
  );

  // A step must never leave the focus nowhere: a back button that has just become disabled,
  // a crumb that is gone, a menu closed over a folder that is no longer shown.
  useEffect(() => {
    if (focusLost()) focusView();
  }, [currentPath, shownPath, focusView]);

  // "Show in folder" leaves the found rows for the folder's table, with the entry selected
  // there; the focus follows once the table shows that folder, so the keyboard carries on
  // from the entry.
  const focusOnArrival = useRef<string | null>(null);
  const { arriveAt } = selection;
  const { close: closeFind } = find;
  const showInFolder = useCallback(
    (folder: string, path: string) => {
      arriveAt(folder, path);
      focusOnArrival.current = folder;
      closeFind();
      // The entry is shown selected among the rows of the table, not the map.
      setMode("table");
      if (folder !== currentPathRef.current) enter(folder);
    },
    [arriveAt, closeFind, setMode, enter],
  );
  // Leaving the found rows (Escape, Back to the folder) must not leave the focus nowhere.
  const findMode = find.mode;
  useEffect(() => {
    if (findMode === null && focusLost()) focusView();
  }, [findMode, focusView]);
  useEffect(() => {
    const folder = focusOnArrival.current;
    if (folder === null || find.mode !== null || shownPath !== folder) return;
    focusOnArrival.current = null;
    focusView();
  });

  // The mouse's back and forward buttons step through the history from anywhere on the page,
  // and never take the whole page back in the browser. A menu or a dialog keeps them out.
  const browsing = Boolean(drivePath) && (shown !== null || scanning);
  useEffect(() => {
    if (!browsing) return;
    const button = (event: MouseEvent) =>
      event.button === MOUSE_BACK || event.button === MOUSE_FORWARD;
    const blocked = () =>
      document.querySelector('[role="menu"], [role="alertdialog"]') !== null;
    const onDown = (event: MouseEvent) => {
      if (button(event)) event.preventDefault();
    };
    const onUp = (event: MouseEvent) => {
      if (!button(event)) return;
      event.preventDefault();
      if (blocked()) return;
      if (event.button === MOUSE_BACK) goBack();
      else goForward();
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("mouseup", onUp);
    };
  }, [browsing, goBack, goForward]);

  // An entry gone since the earlier scan is only a trace: nothing on disk to act on.
  const deleteOne = useCallback((entry: FolderEntry) => {
    if (!entry.isGone) setPending([entry]);
  }, []);
  const deleteMany = useCallback((entries: FolderEntry[]) => {
    const live = entries.filter((e) => !e.isGone);
    if (live.length > 0) setPending(live);
  }, []);

  // The moves run one after another; the listing is asked for again after each one that
  // succeeded, so the entries leave the table as they reach the Trash. The failures are said
  // once, together, when the last move has ended.
  const onConfirm = () => {
    const entries = pending;
    if (!entries || entries.length === 0) return;
    void (async () => {
      const failed: ActionFailure["failed"] = [];
      let movedSize = 0;
      for (const entry of entries) {
        try {
          await App.MoveToTrash(entry.path);
        } catch (err) {
          console.error("Failed to delete:", err);
          failed.push({ name: entry.name, reason: reasonOf(err) });
          continue;
        }
        find.removed(entry.path);
        movedSize += entry.size;
        const path = currentPathRef.current;
        if (path !== null) await load(path);
        onTreeChanged?.();
      }
      setFailure(
        failed.length > 0
          ? { kind: "trash", total: entries.length, failed }
          : null,
      );
      if (failed.length < entries.length) trash.moved(movedSize);
      // The dialog has long closed; clear only these entries, not ones picked since.
      setPending((p) => (p === entries ? null : p));
    })();
  };

  // The Trash emptied: every figure of the tree is asked for afresh.
  const { removed: findRemoved } = find;
  const trashEmptied = useCallback(
    (held: TrashInfo) => {
      // The found rows lose what was in the Trash (the freedesktop Trash keeps it in files/).
      if (held.path) findRemoved(`${held.path}/files`);
      const path = currentPathRef.current;
      if (path !== null) void load(path);
      onTreeChanged?.();
    },
    [findRemoved, load, onTreeChanged],
  );
  const trash = useTrash(drivePath, trashEmptied);

  const rescanFolder = useCallback(
    (entry: FolderEntry) => {
      if (!onRescanFolder) return;
      void (async () => {
        try {
          await onRescanFolder(entry.path);
          setFailure(null);
        } catch (err) {
          console.error("Rescan failed:", err);
          setFailure({
            kind: "rescan",
            total: 1,
            failed: [{ name: entry.name, reason: reasonOf(err) }],
          });
        }
        const path = currentPathRef.current;
        if (path !== null) await load(path);
        onTreeChanged?.();
      })();
    },
    [onRescanFolder, load, onTreeChanged],
  );

  if (!drivePath) {
    return (
      <div className="flex flex-1 items-center justify-center text-muted-foreground">
        {t("content.selectDrive")}
      </div>
    );
  }
  if (!shown && !scanning) {
    return (
      <div className="flex flex-1 items-center justify-center text-muted-foreground">
        {t("content.loading")}
      </div>
    );
  }

  const crumbs = nav.breadcrumbs;
  const tableLabel = t("table.label", {
    folder: crumbs.length > 0 ? crumbs[crumbs.length - 1].label : "",
  });

  return (
    <div ref={root} className="flex min-h-0 flex-1 flex-col overflow-hidden">
      <Breadcrumbs
        breadcrumbs={nav.breadcrumbs}
        onNavigate={onCrumb}
        canGoBack={nav.canGoBack}
        canGoForward={nav.canGoForward}
        onBack={goBack}
        onForward={goForward}
      >
        <ViewSwitch mode={mode} onChange={setMode} />
        <SizeSwitch />
        <Button
          variant="ghost"
          size="sm"
          className="h-7"
          data-slot="what-changed-toggle"
          aria-pressed={changesOpen}
          onClick={() => setChangesOpen((open) => !open)}
        >
          {t("change.whatChanged")}
        </Button>
        <FindBar find={find} />
      </Breadcrumbs>
      {/* The volume's space over its kept scans, at its top folder: two scans make a line. */}
      {!changesOpen &&
        find.mode === null &&
        currentPath === drivePath &&
        history.scans.length >= 2 && <OverTimeChart scans={history.scans} />}
      {changesOpen && find.mode === null ? (
        <WhatChangedPanel
          root={drivePath}
          history={history}
          shownId={keptShownId}
          version={initialContents}
          onShowFolder={(path) => {
            setChangesOpen(false);
            enter(path);
          }}
          onClose={() => {
            setChangesOpen(false);
            focusView();
          }}
        />
      ) : find.mode !== null && currentPath !== null ? (
        <FindPanel
          find={find}
          path={currentPath}
          volumePath={drivePath}
          scanning={scanning}
          actions={{
            onNavigate: (path) => {
              find.close();
              enter(path);
            },
            onOpenFile: diskActions ? openFile : noAction,
            onOpenInFinder: diskActions ? openInFileManager : noAction,
            onCopyPath: copyPath,
            onDelete: diskActions ? deleteOne : noAction,
            onShowInFolder: showInFolder,
          }}
          diskActions={diskActions}
        />
      ) : currentPath !== null &&
        currentPath !== drivePath &&
        (otherVolumes.current.has(currentPath) ||
          volumes.some((v) => v.path === currentPath)) ? (
        <OtherVolumePanel path={currentPath} onScan={onScanVolume} />
      ) : mode === "map" ? (
        <TreemapView
          path={currentPath}
          scanning={scanning}
          onNavigate={enter}
          onBack={goBack}
          onForward={goForward}
          onOpenFile={diskActions ? openFile : noAction}
          onOpenInFinder={diskActions ? openInFileManager : noAction}
          onCopyPath={copyPath}
          onDelete={diskActions ? deleteOne : noAction}
          labels={labels}
          compareId={history.compare?.id ?? null}
        />
      ) : (
        <FolderTable
          entries={sized?.entries ?? EMPTY}
          onNavigate={enterFromTable}
          onBack={goBack}
          onForward={goForward}
          label={tableLabel}
          folderPath={shown?.path ?? null}
          scrollKey={
            shown && shown.path === currentPath ? String(historyIndex) : null
          }
          scrollMemory={scrollMemory.current}
          diskActions={diskActions}
          onOpenFile={diskActions ? openFile : noAction}
          onOpenInFinder={diskActions ? openInFileManager : noAction}
          onCopyPath={copyPath}
          onDelete={diskActions ? deleteOne : noAction}
          selection={selection}
          onDeleteMany={diskActions ? deleteMany : noAction}
          onRescanFolder={onRescanFolder ? rescanFolder : undefined}
          rescanDisabled={scanning}
          unreadableReason={shown?.unreadableReason ?? null}
        />
      )}
      <ActionNotice
        failure={failure}
        destination={labels.trash}
        onDismiss={() => setFailure(null)}
      />
      <TrashNotice trash={trash} destination={labels.trash} />
      {sized && (
        <div className="flex shrink-0 justify-between gap-3 border-t bg-background px-3 py-1.5 text-xs text-muted-foreground">
          <span>
            {t("content.summary", {
              folders: t("counts.folders", { count: sized.folderCount }),
              files: t("counts.files", { count: sized.fileCount }),
              size: formatSize(sized.totalSize),
            })}
          </span>
          {/* What a scan of a whole volume did not find, said at the volume's top folder. */}
          {!scanning &&
            !sized.isPartial &&
            sized.path === drivePath &&
            volumes.some((v) => v.path === drivePath) && (
              <UnseenSpaceLine path={drivePath} version={initialContents} />
            )}
          {selection.entries.length > 1 && (
            <span data-slot="selection-summary">
              {t("selection.summary", {
                count: selection.entries.length,
                size: formatSize(selection.size),
              })}
            </span>
          )}
        </div>
      )}
      <DeleteConfirmDialog
        entries={pending}
        onConfirm={onConfirm}
        onCancel={() => setPending(null)}
        onClosed={focusView}
      />
    </div>
  );
}
