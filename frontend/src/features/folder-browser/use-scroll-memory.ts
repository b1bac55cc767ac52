import type * as React from "react";
import { useLayoutEffect, useRef } from "react";

/**
 * Scroll memory of the places of the browsing history: a new place (`key`) starts at the offset
 * `memory` holds for it, else at the top, and its offset is recorded there as the user scrolls.
 * While the rows shown are not those of the current place (`key` null: its listing is on its
 * way) nothing is recorded, and the place is restored once they are. `restored` runs after a
 * restore (the table brings its selected row into view). Returns the scroll handler.
 */
export function useScrollMemory(
  scrollElement: () => HTMLElement | null,
  key: string | null,
  memory: Map<string, number> | undefined,
  rowCount: number,
  restored: () => void,
) {
  const restoredKey = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (key === null) {
      restoredKey.current = null;
      return;
    }
    if (restoredKey.current === key) return;
    restoredKey.current = key;
    const offset = memory?.get(key) ?? 0;
    const el = scrollElement();
    // Set on the element itself: the window follows from its scroll event.
    if (el && el.scrollTop !== offset) el.scrollTop = offset;
    restored();
    // Only a new place restores; the guard above keeps every other change out.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, memory, rowCount]);

  return (event: React.UIEvent<HTMLElement>) => {
    if (key !== null && restoredKey.current === key) {
      memory?.set(key, event.currentTarget.scrollTop);
    }
  };
}
