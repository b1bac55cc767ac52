import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSizedListing } from "@/components/size-mode";
import { usePlatformLabels } from "@/components/use-platform-labels";
import { VolumesContext } from "@/components/volumes";
import { FindBar } from "@/features/find/find-bar";
import { useFind } from "@/features/find/use-find";
import { ActionNotice } from "@/features/folder-browser/action-notice";
import { Breadcrumbs } from "@/features/folder-browser/breadcrumbs";
import { DeleteConfirmDialog } from "@/features/folder-browser/delete-confirm-dialog";
import { SizeSwitch } from "@/features/folder-browser/size-switch";
import { TrashNotice } from "@/features/folder-browser/trash-notice";
import { useSelection } from "@/features/folder-browser/use-selection";
import { useViewMode, ViewSwitch } from "@/features/folder-browser/view-switch";
import type { FolderContents, FolderEntry } from "@/lib/types";
import { FolderSummary } from "./folder-summary";
import { useEntryActions } from "./entry-actions";
import { FolderRows } from "./folder-rows";
import { useFolderListing } from "./use-folder-listing";
import { useMouseHistory } from "./use-mouse-history";
import { useOtherVolumes } from "./use-other-volumes";
import { useShowInFolder } from "./use-show-in-folder";
import { useTreeChanges } from "./use-tree-changes";
import { useViewFocus } from "./use-view-focus";
import { IconButton } from "@/components/ui/icon-button";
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

/** The folder browser: crumbs, the table (or the map, or found rows) and the folder's summary. */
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
  const listing = useFolderListing(
    drivePath,
    driveName,
    initialContents,
    scanning,
  );
  const { nav, shown, load, enter, goBack, goForward } = listing;
  const currentPath = nav.currentPath;
  const [mode, setMode] = useViewMode();
  const labels = usePlatformLabels();
  const root = useRef<HTMLDivElement>(null);
  const find = useFind(drivePath, currentPath);
  // The listing with the sizes of the size switch: what the table, its sorting, its shares, the
  // selection and the summary all take.
  const sized = useSizedListing(shown);
  const selection = useSelection(sized?.path ?? null, sized?.entries ?? EMPTY);
  const volumes = useContext(VolumesContext);
  const otherVolume = useOtherVolumes(drivePath, shown?.entries);

  // A folder picked outside the browser: entered as a crumb would be, each pick once.
  const handledRequest = useRef(openRequest);
  useEffect(() => {
    if (!openRequest || handledRequest.current === openRequest) return;
    handledRequest.current = openRequest;
    enter(openRequest.path);
  }, [openRequest, enter]);

  const shownPath = shown?.path;
  const focusView = useViewFocus(root, {
    currentPath,
    shownPath,
    findMode: find.mode,
  });
  const onCrumb = useCallback(
    (path: string) => {
      // The crumb of the folder on screen stays there, and drops a step still on its way.
      enter(path);
      focusView();
    },
    [enter, focusView],
  );
  const showInFolder = useShowInFolder({
    arriveAt: selection.arriveAt,
    closeFind: find.close,
    findMode: find.mode,
    setMode,
    enter,
    focusView,
    currentPath: listing.currentPath,
    shownPath,
  });
  useMouseHistory(
    Boolean(drivePath) && (shown !== null || scanning),
    goBack,
    goForward,
  );

  const changes = useTreeChanges({
    drivePath,
    currentPath: listing.currentPath,
    load,
    removed: find.removed,
    onTreeChanged,
    onRescanFolder,
  });
  const { moves } = changes;
  // An entry gone since the earlier scan is only a trace: nothing on disk to move.
  const { ask } = moves;
  const askLive = useCallback(
    (entries: FolderEntry[]) => {
      const live = entries.filter((e) => !e.isGone);
      if (live.length > 0) ask(live);
    },
    [ask],
  );
  const { actions, table } = useEntryActions(
    enter,
    listing.enterWhenShown,
    askLive,
    diskActions,
  );

  // The tree's changes since its earlier scan: the What changed view, in the rows' place, for
  // the drive it was opened on.
  const [changesOf, setChangesOf] = useState<string | null>(null);
  const changesOpen = changesOf !== null && changesOf === drivePath;
  // After a scan only the top listing is asked afresh, as the live listings were: a deeper
  // folder shows its changes when it is entered again, and a large one is not fetched twice.
  const reloadShown = useCallback(
    (afterScan: boolean) => {
      const path = listing.currentPath.current;
      if (path !== null && !afterScan) void load(path);
      onTreeChanged?.();
    },
    [listing.currentPath, load, onTreeChanged],
  );
  const history = useHistory(drivePath, keptVersion, scanning, reloadShown);

  if (!drivePath || (!shown && !scanning)) {
    return (
      <div className="flex flex-1 items-center justify-center text-muted-foreground">
        {t(drivePath ? "content.loading" : "content.selectDrive")}
      </div>
    );
  }

  const crumbs = nav.breadcrumbs;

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
        {/* A glyph with its name as label and tooltip: the bar holds the crumbs too, and the
            words are long in some languages. */}
        <IconButton
          label={t("change.whatChanged")}
          icon="history"
          className="h-7 w-7"
          data-slot="what-changed-toggle"
          aria-pressed={changesOpen}
          onClick={() => setChangesOf(changesOpen ? null : drivePath)}
        />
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
            setChangesOf(null);
            enter(path);
          }}
          onClose={() => {
            setChangesOf(null);
            focusView();
          }}
        />
      ) : (
        <FolderRows
          listing={listing}
          sized={sized}
          find={find}
          mode={mode}
          selection={selection}
          actions={actions}
          tableActions={table}
          showInFolder={showInFolder}
          trashMany={diskActions ? askLive : noAction}
          rescanFolder={changes.rescanFolder}
          drivePath={drivePath}
          scanning={scanning}
          diskActions={diskActions}
          onScanVolume={onScanVolume}
          otherVolume={otherVolume}
          label={t("table.label", {
            folder: crumbs.length > 0 ? crumbs[crumbs.length - 1].label : "",
          })}
          compareId={history.compare?.id ?? null}
        />
      )}
      <ActionNotice
        failure={changes.failure}
        destination={labels.trash}
        onDismiss={changes.dismissFailure}
      />
      <TrashNotice trash={changes.trash} destination={labels.trash} />
      {sized && (
        <FolderSummary
          listing={sized}
          selection={selection}
          // What a scan of a whole volume did not find, said at the volume's top folder.
          unseenAt={
            !scanning &&
            !sized.isPartial &&
            sized.path === drivePath &&
            volumes.some((v) => v.path === drivePath)
              ? drivePath
              : null
          }
          version={initialContents}
        />
      )}
      <DeleteConfirmDialog
        entries={moves.pending}
        onConfirm={moves.confirm}
        onCancel={moves.cancel}
        onClosed={focusView}
      />
    </div>
  );
}
