import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type RefObject,
} from "react";
import { flushSync } from "react-dom";
import {
  useFolderNavigation,
  type FolderNavigation,
} from "@/features/folder-browser/use-folder-navigation";
import { App } from "@/lib/bridge";
import type { FolderContents } from "@/lib/types";

interface ShownListing {
  drive: string | null;
  listing: FolderContents | null;
}

export interface FolderListing {
  nav: FolderNavigation;
  /** The listing on screen: always one of the selected drive, and null until it came. */
  shown: FolderContents | null;
  /** Asks for the listing of `path` again (after a change to the tree). */
  load: (path: string) => Promise<void>;
  /** Steps into `path` at once (a crumb, the map, a found row). */
  enter: (path: string) => void;
  /** Steps into `path` when its listing has come (the table: see `entering`). */
  enterWhenShown: (path: string) => void;
  goBack: () => void;
  goForward: () => void;
  /** The current folder, for handlers that must not change with it. */
  currentPath: RefObject<string | null>;
  /** Where each place of the history was scrolled to, by its position in the history. */
  scrollMemory: Map<string, number>;
}

/**
 * The folder on screen and the steps between folders: the history of the drive, the listing
 * of its current folder (asked for at each step, live from `initialContents` while the user
 * stays at the top folder), and the scroll memory of its places.
 */
export function useFolderListing(
  drivePath: string | null,
  driveName: string | null,
  initialContents: FolderContents | null,
): FolderListing {
  const nav = useFolderNavigation(drivePath, driveName);
  const { currentPath, historyIndex, navigateTo, resetNavigation } = nav;
  const { goBack: navBack, goForward: navForward } = nav;
  const scrollMemory = useRef(new Map<string, number>());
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
  // Set once the first top-folder listing of the current drive has been taken. No display
  // state: it changes nothing on screen by itself.
  const initialised = useRef(false);
  // Read by effects that must not re-run when the path alone changes.
  const currentPathRef = useRef(currentPath);
  currentPathRef.current = currentPath;
  const historyIndexRef = useRef(historyIndex);
  historyIndexRef.current = historyIndex;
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

  // A new drive starts from nothing: its own first top-folder listing sets the place.
  useEffect(() => {
    initialised.current = false;
    entering.current = null;
    scrollMemory.current.clear();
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

  const step = useCallback(
    (path: string, whenShown: boolean) => {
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
  const enter = useCallback((path: string) => step(path, false), [step]);
  const enterWhenShown = useCallback(
    (path: string) => step(path, true),
    [step],
  );
  const goBack = useCallback(() => {
    entering.current = null;
    navBack();
  }, [navBack]);
  const goForward = useCallback(() => {
    entering.current = null;
    navForward();
  }, [navForward]);

  return {
    nav,
    shown,
    load,
    enter,
    enterWhenShown,
    goBack,
    goForward,
    currentPath: currentPathRef,
    scrollMemory: scrollMemory.current,
  };
}
