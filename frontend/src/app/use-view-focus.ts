import { useCallback, useEffect, type RefObject } from "react";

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

/**
 * Puts the focus on the rows under `root`: the table, or the map or the found rows in its
 * place. A step must never leave the focus nowhere: a back button that has just become
 * disabled, a crumb that is gone, a menu closed over a folder that is no longer shown; nor
 * must leaving the found rows (Escape, Back to the folder). Returns the function that focuses
 * the rows.
 */
export function useViewFocus(
  root: RefObject<HTMLElement | null>,
  place: {
    currentPath: string | null;
    shownPath: string | undefined;
    findMode: string | null;
  },
) {
  const { currentPath, shownPath, findMode } = place;
  const focusView = useCallback(() => {
    root.current
      ?.querySelector<HTMLElement>(
        '[data-slot="folder-table"], [data-slot="treemap"] [tabindex="0"], [data-slot="find-results"]',
      )
      ?.focus({ preventScroll: true });
  }, [root]);
  useEffect(() => {
    if (focusLost()) focusView();
  }, [currentPath, shownPath, focusView]);
  useEffect(() => {
    if (findMode === null && focusLost()) focusView();
  }, [findMode, focusView]);
  return focusView;
}
