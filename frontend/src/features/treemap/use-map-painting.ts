import { useLayoutEffect, type RefObject } from "react";
import type { TreemapAnswer } from "@/lib/types";
import { drawMarks, drawTreemap } from "./draw";
import type { LaidTile, LayoutResult } from "./layout";
import { measure } from "./use-treemap";
import { BY_KIND, type TileColouring } from "./tile-colours";

export interface MapPainting {
  /** The picture's canvas, and the one above it for the marks. */
  base: RefObject<HTMLCanvasElement | null>;
  marks: RefObject<HTMLCanvasElement | null>;
  answer: TreemapAnswer | null;
  layout: LayoutResult;
  nameOf: (tile: LaidTile) => string;
  dpr: number;
  /** The fills of files and blocks: by kind unless given. */
  colouring?: TileColouring;
  hovered: LaidTile | null;
  selected: LaidTile | null;
}

/** Paints the map: the picture when the layout changes, the marks when a mark moves. */
export function useMapPainting(p: MapPainting) {
  const { base, marks, answer, layout, nameOf, dpr, hovered, selected } = p;
  const colouring = p.colouring ?? BY_KIND;
  // The picture: redrawn when the layout changes (a new answer, or a new size), before the
  // browser shows the change, so a map is never a frame behind its legend and status line, and
  // a resized (thus cleared) canvas is never shown blank.
  useLayoutEffect(() => {
    const canvas = base.current;
    const overlay = marks.current;
    if (!canvas || !overlay || !answer) return;
    // A canvas given its size again is cleared and its memory made anew, even at the same
    // size: a live redraw every second at the same size only paints over it.
    const w = Math.max(1, Math.round(layout.width * dpr));
    const h = Math.max(1, Math.round(layout.height * dpr));
    for (const c of [canvas, overlay]) {
      if (c.width !== w) c.width = w;
      if (c.height !== h) c.height = h;
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const start = performance.now();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawTreemap(
      ctx,
      layout.tiles,
      layout.width,
      layout.height,
      nameOf,
      dpr,
      colouring,
    );
    measure("treemap:draw", start);
    // Announced for the page benchmark and the browser tests: the map of this folder is drawn.
    canvas.dataset.paintedPath = answer.path;
    window.dispatchEvent(
      new CustomEvent("treemap:painted", { detail: { path: answer.path } }),
    );
  }, [base, marks, layout, answer, nameOf, dpr, colouring]);

  // The marks: cheap, on their own canvas, so a hover never repaints the picture; drawn in the
  // same task as the tooltip and the status line.
  useLayoutEffect(() => {
    const overlay = marks.current;
    const ctx = overlay?.getContext("2d");
    if (!overlay || !ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawMarks(ctx, layout.width, layout.height, hovered, selected);
  }, [marks, layout, hovered, selected, dpr]);
}
