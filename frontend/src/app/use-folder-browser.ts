import { useCallback, useEffect, useRef, type RefObject } from "react";
import { useSizedListing } from "@/components/size-mode";
import { useFind } from "@/features/find/use-find";
import { useSelection } from "@/features/folder-browser/use-selection";
import { useViewMode } from "@/features/folder-browser/view-switch";
import type { FolderContents, FolderEntry } from "@/lib/types";
import { useEntryActions } from "./entry-actions";
import { useFolderListing } from "./use-folder-listing";
import { useMouseHistory } from "./use-mouse-history";
import { useOtherVolumes } from "./use-other-volumes";
import { useShowInFolder } from "./use-show-in-folder";
import { useTreeChanges } from "./use-tree-changes";
import { useViewFocus } from "./use-view-focus";

export interface FolderBrowserOptions {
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
  /** A folder to go to, picked outside the browser (the list of unreadable folders). */
  openRequest?: { path: string } | null;
}

const EMPTY: FolderEntry[] = [];
const noAction = () => {};

/**
 * The folder browser's state, in one place for the bar, the rows and the summary: the listing
 * and its history, the view mode, the finding views, the sized listing and its selection, the
 * changes made to the tree, and the entries' actions. `root` holds the rows the focus goes to.
 */
export function useFolderBrowser(
  {
    drivePath,
    driveName = null,
    initialContents,
    scanning,
    diskActions = true,
    onTreeChanged,
    onRescanFolder,
    openRequest = null,
  }: FolderBrowserOptions,
  root: RefObject<HTMLElement | null>,
) {
  const listing = useFolderListing(
    drivePath,
    driveName,
    initialContents,
    scanning,
  );
  const { nav, shown, load, enter, goBack, goForward } = listing;
  const currentPath = nav.currentPath;
  const [mode, setMode] = useViewMode();
  const find = useFind(drivePath, currentPath);
  // The listing with the sizes of the size switch: what the table, its sorting, its shares, the
  // selection and the summary all take.
  const sized = useSizedListing(shown);
  const selection = useSelection(sized?.path ?? null, sized?.entries ?? EMPTY);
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
  // An entry gone since the earlier scan is only a trace: nothing on disk to move.
  const { ask } = changes.moves;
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

  return {
    listing,
    mode,
    setMode,
    find,
    sized,
    selection,
    otherVolume,
    focusView,
    onCrumb,
    showInFolder,
    changes,
    /** The table's Trash of many rows: nothing for an imported scan. */
    trashMany: diskActions ? askLive : noAction,
    actions,
    tableActions: table,
    drivePath,
    scanning,
    diskActions,
  };
}

export type FolderBrowser = ReturnType<typeof useFolderBrowser>;
