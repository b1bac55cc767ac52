import type * as React from "react";
import { useCallback, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { tileAt, type LaidTile, type LayoutResult } from "./layout";

/**
 * The pointer over the map: the tile under it, and the tooltip that follows it. The pointer
 * moves the tooltip directly: a drawing of the view per pointer move would cost more than a
 * frame on a slow machine, and only a change of tile needs one.
 */
export function useMapPointer(layout: LayoutResult) {
  const [hovered, setHovered] = useState(-1);
  const pointer = useRef({ x: 0, y: 0 });
  const tooltipBox = useRef<HTMLDivElement | null>(null);
  const place = useCallback(
    (el: HTMLDivElement | null) => {
      if (!el) return;
      el.style.left = `${Math.min(pointer.current.x + 14, Math.max(0, layout.width - 240))}px`;
      el.style.top = `${Math.min(pointer.current.y + 16, Math.max(0, layout.height - 56))}px`;
    },
    [layout.width, layout.height],
  );
  const tiles = layout.tiles;
  return {
    hovered: hovered >= 0 && hovered < tiles.length ? tiles[hovered] : null,
    /** A point of an event, in the map's own pixels. */
    pointAt: (event: React.MouseEvent) => {
      const r = (event.currentTarget as Element).getBoundingClientRect();
      return { x: event.clientX - r.left, y: event.clientY - r.top };
    },
    move: (event: React.MouseEvent, over: LaidTile[]) => {
      const r = (event.currentTarget as Element).getBoundingClientRect();
      const p = { x: event.clientX - r.left, y: event.clientY - r.top };
      pointer.current = p;
      place(tooltipBox.current);
      const hit = tileAt(over, p.x, p.y);
      if (hit === hovered) return;
      // Drawn at once rather than when React next gets round to it: a pointer move's feedback
      // must be in the very next frame, and WebKit may run that frame before React's task.
      flushSync(() => setHovered(hit));
    },
    leave: () => setHovered(-1),
    tooltipRef: (el: HTMLDivElement | null) => {
      tooltipBox.current = el;
      place(el);
    },
  };
}
