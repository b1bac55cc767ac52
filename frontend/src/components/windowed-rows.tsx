// A list of rows drawn as a window: only the rows in view (and a margin around them) are in the
// document, between two spacers that keep the full height. A folder of 100,000 entries, or ten
// thousand found rows drawn again for each batch that streams in, would otherwise cost the
// engine seconds of style and layout on every change. The folder table and the found rows take
// the same window, the same keys (useTableKeys) and the same menu anchor.

import { observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import type * as React from "react";
import { useEffect, useState } from "react";
import { offsetToShow } from "./table-keys";

/** Every row has this height, so that the body can be drawn as a window over the rows. */
export const ROW_HEIGHT = 33;
// Rows drawn beyond each edge of the visible part: a fast wheel turn shows no blank band.
export const OVERSCAN = 12;
// Until the scrolled area has a size of its own (and in jsdom, which lays nothing out), the
// rows of a window this size are drawn.
export const INITIAL_RECT = { width: 1024, height: 800 };
// Where a menu opened from the keyboard is anchored: over the selected row's name, just after
// its icon, and halfway down the row.
const MENU_X = 40;

export interface RowWindowOptions {
  count: number;
  /** The element that scrolls the rows; the rows start right under its sticky header. */
  scrollElement: () => HTMLElement | null;
  /** The sticky header's height, which the scrolled rows pass under. */
  header: number;
  overscan?: number;
}

export interface RowWindow {
  /** The indices of the rows drawn, in order. */
  indices: number[];
  /** Heights of the spacers before and after the rows drawn. */
  before: number;
  after: number;
  /** Rows a screenful holds, with the margin. */
  capacity: number;
  drawn: (index: number) => boolean;
  /** Scrolls as little as shows row `index` whole. */
  show: (index: number) => void;
  /** Rows a Page Up or Page Down moves by: a screenful less one. */
  pageSize: () => number;
  /** Where a menu of row `index` opens (the row brought into view first). */
  menuPoint: (index: number) => { x: number; y: number } | null;
  /** The index of the row an event happened in, or -1. */
  indexAt: (event: React.SyntheticEvent) => number;
}

export function useRowWindow({
  count,
  scrollElement,
  header,
  overscan = OVERSCAN,
}: RowWindowOptions): RowWindow {
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: scrollElement,
    estimateSize: () => ROW_HEIGHT,
    overscan,
    initialRect: INITIAL_RECT,
    observeElementRect: (instance, changed) =>
      observeElementRect(instance, (rect) =>
        changed(rect.height > 0 ? rect : INITIAL_RECT),
      ),
    // The rows start below the header, which stays over the top of the scrolled area.
    scrollMargin: header,
    scrollPaddingStart: header,
  });
  const items = virtualizer.getVirtualItems();
  const last = items[items.length - 1];
  const show = (index: number) => {
    const el = scrollElement();
    if (!el || index < 0) return;
    const top = offsetToShow(
      index,
      ROW_HEIGHT,
      header,
      el.scrollTop,
      el.clientHeight,
    );
    // Set on the element itself: the window follows from its scroll event.
    if (top !== null) el.scrollTop = top;
  };
  return {
    indices: items.map((item) => item.index),
    before: items.length > 0 ? items[0].start - header : 0,
    after: last ? virtualizer.getTotalSize() - (last.end - header) : 0,
    capacity:
      Math.ceil(
        (virtualizer.scrollRect?.height ?? INITIAL_RECT.height) / ROW_HEIGHT,
      ) + OVERSCAN,
    drawn: (index) => items.some((item) => item.index === index),
    show,
    pageSize: () =>
      Math.max(
        1,
        Math.floor(
          ((scrollElement()?.clientHeight ?? 0) - header) / ROW_HEIGHT,
        ) - 1,
      ),
    menuPoint: (index) => {
      const el = scrollElement();
      if (!el || index < 0) return null;
      show(index);
      const box = el.getBoundingClientRect();
      const y =
        box.top + header + index * ROW_HEIGHT - el.scrollTop + ROW_HEIGHT / 2;
      return {
        x: box.left + MENU_X,
        y: Math.min(Math.max(y, box.top), box.bottom),
      };
    },
    indexAt: (event) => {
      const tr = (event.target as Element).closest?.("tr[data-row]");
      const index = Number(tr?.getAttribute("data-row"));
      return tr && Number.isInteger(index) && index < count ? index : -1;
    },
  };
}

/**
 * The margin of rows drawn beyond the view: none for the first frame of a new `place` (a folder
 * entered), so that its rows reach the screen sooner, and the full margin a frame later.
 */
export function useFirstFrameMargin(place: unknown): number {
  const [margin, setMargin] = useState({ place, rows: OVERSCAN });
  let rows = margin.rows;
  if (margin.place !== place) {
    rows = 0;
    setMargin({ place, rows: 0 });
  }
  useEffect(() => {
    if (margin.rows === OVERSCAN) return;
    // Drawn with the frame after the one that shows the new place's rows. As a task queued
    // behind that first frame it would run before whatever else waited for the frame to end
    // (WebKitGTK runs its timers first).
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() =>
        setMargin((m) => ({ ...m, rows: OVERSCAN })),
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [margin]);
  return rows;
}

/** The body of a windowed table: the spacers around the rows drawn (`children`). */
export function WindowedRows({
  window: rows,
  children,
  ...props
}: React.ComponentProps<"tbody"> & { window: RowWindow }) {
  return (
    <tbody {...props}>
      {rows.before > 0 && (
        <tr aria-hidden="true" style={{ height: rows.before }} />
      )}
      {children}
      {rows.after > 0 && (
        <tr aria-hidden="true" style={{ height: rows.after }} />
      )}
    </tbody>
  );
}
