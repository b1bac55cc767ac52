import { useCallback, useMemo, useState } from "react";
import { usePlatform } from "@/components/platform";
import { buildBreadcrumbs, rootVolumeName, type Crumb } from "./crumbs";

interface NavState {
  /** The drive this history belongs to. */
  drive: string | null;
  current: string | null;
  history: string[];
  index: number;
}

const initial = (drive: string | null): NavState => ({
  drive,
  current: null,
  history: [],
  index: -1,
});

export interface FolderNavigation {
  currentPath: string | null;
  /** The current place's position in the history (-1 before the first). */
  historyIndex: number;
  navigateTo: (path: string) => void;
  goBack: () => void;
  goForward: () => void;
  canGoBack: boolean;
  canGoForward: boolean;
  breadcrumbs: Crumb[];
  resetNavigation: (path: string) => void;
}

/** The current folder of one drive, with a browser-like back and forward history. */
export function useFolderNavigation(
  drivePath: string | null,
  /** The selected volume's own name, for its crumb; null while unknown. */
  driveName: string | null = null,
): FolderNavigation {
  const [state, setState] = useState<NavState>(() => initial(drivePath));
  const platform = usePlatform();

  // A history belongs to one drive. On a drive change it is dropped at once, so the old
  // drive's folder is neither reloaded nor shown with the new drive's crumbs while the new
  // drive's first listing is on its way.
  let nav = state;
  if (state.drive !== drivePath) {
    nav = initial(drivePath);
    setState(nav);
  }

  const navigateTo = useCallback((path: string) => {
    setState((s) => ({
      ...s,
      current: path,
      history: [...s.history.slice(0, s.index + 1), path],
      index: s.index + 1,
    }));
  }, []);

  const goBack = useCallback(() => {
    setState((s) =>
      s.index > 0
        ? { ...s, index: s.index - 1, current: s.history[s.index - 1] }
        : s,
    );
  }, []);

  const goForward = useCallback(() => {
    setState((s) =>
      s.index < s.history.length - 1
        ? { ...s, index: s.index + 1, current: s.history[s.index + 1] }
        : s,
    );
  }, []);

  const resetNavigation = useCallback((path: string) => {
    setState((s) => ({ ...s, current: path, history: [path], index: 0 }));
  }, []);

  // The volume's own name first: the platform is only asked for when the name is unknown, so
  // a late or failed platform answer never names the root volume after another system.
  const rootName = driveName || rootVolumeName(platform);
  const current = nav.current;
  const breadcrumbs = useMemo(
    () => buildBreadcrumbs(drivePath, current, rootName),
    [drivePath, current, rootName],
  );

  return {
    currentPath: nav.current,
    historyIndex: nav.index,
    navigateTo,
    goBack,
    goForward,
    canGoBack: nav.index > 0,
    canGoForward: nav.index < nav.history.length - 1,
    breadcrumbs,
    resetNavigation,
  };
}
