// Painting a laid-out treemap on a canvas. Every tile is a rectangle snapped to the screen's
// pixels (sharp at any density, and the cheapest thing a canvas draws: in WebKitGTK a fill of
// one path of thousands of rectangles costs several times more than as many fillRect calls),
// drawn grouped by colour so the fill style changes a few times rather than per tile.

import { TILE_FOLDER } from "@/lib/types";
import { HEADER, TILE_SMALLER, type LaidTile } from "./layout";
import { BY_KIND, type TileColouring } from "./tile-colours";

const FRAME_FILLS = ["#f1f5f9", "#e2e8f0"];
const FRAME_BORDER = "#64748b";
const TEXT = "#0f172a";
const FONT = "11px system-ui, sans-serif";

/**
 * Text cut to `width` with an ellipsis, or "" when not even one letter fits. The cut is first
 * guessed from the share of the full width that fits, then walked back a letter at a time:
 * two or three measurements per name rather than a search's six or seven, which matters where
 * a measurement costs tens of microseconds (WebKitGTK) and a map has hundreds of names.
 */
export function fitText(
  ctx: CanvasRenderingContext2D,
  text: string,
  width: number,
  ellipsis: number,
) {
  const full = ctx.measureText(text).width;
  if (full <= width) return text;
  const room = width - ellipsis;
  if (room <= 0) return "";
  const fits = (n: number) =>
    ctx.measureText(`${text.slice(0, n)}…`).width <= width;
  let n = Math.min(text.length - 1, Math.floor((text.length * room) / full));
  if (n > 0 && fits(n)) {
    while (n < text.length - 1 && fits(n + 1)) n += 1;
  } else {
    while (n > 0 && !fits(n)) n -= 1;
  }
  return n === 0 ? "" : `${text.slice(0, n)}…`;
}

/**
 * Paints every tile: frames (a border and a fill) depth by depth, parents under children,
 * then the files and blocks by colour, each a pixel short on its right and bottom so that the
 * folder's fill shows between neighbours, then the names. `names` gives a tile's label (the
 * answer's name, or "N smaller items"); `dpr` is the canvas's device pixels per CSS pixel;
 * `colouring` gives the files' and blocks' fills.
 */
export function drawTreemap(
  ctx: CanvasRenderingContext2D,
  tiles: LaidTile[],
  width: number,
  height: number,
  names: (t: LaidTile) => string,
  dpr = 1,
  colouring: TileColouring = BY_KIND,
) {
  const snap = (v: number) => Math.round(v * dpr) / dpr;
  // One CSS pixel, never less than one device pixel.
  const line = Math.max(1, Math.round(dpr)) / dpr;
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = FRAME_FILLS[0];
  ctx.fillRect(0, 0, width, height);

  const fills = colouring.fills(ctx);
  // x, y, width, height of each rectangle, per frame depth and per leaf colour.
  const frames: number[][] = [];
  const leaves: number[][] = fills.map(() => []);
  for (const t of tiles) {
    const x = snap(t.x0);
    const y = snap(t.y0);
    const w = snap(t.x1) - x;
    const h = snap(t.y1) - y;
    if (w <= 0 || h <= 0) continue;
    if (t.kind === TILE_FOLDER && !t.solid) {
      (frames[t.depth] ??= []).push(x, y, w, h);
    } else {
      // A leaf never overlaps another, nor any frame but its folders', drawn before it.
      const gap = w > 2 * line && h > 2 * line ? line : 0;
      leaves[colouring.fillOf(t)].push(x, y, w - gap, h - gap);
    }
  }
  frames.forEach((rects, depth) => {
    // Frames of one depth never overlap each other; a frame too thin for a border is all fill.
    ctx.fillStyle = FRAME_BORDER;
    for (let i = 0; i < rects.length; i += 4) {
      if (rects[i + 2] > 2 * line && rects[i + 3] > 2 * line)
        ctx.fillRect(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    }
    ctx.fillStyle = FRAME_FILLS[(depth - 1) % FRAME_FILLS.length];
    for (let i = 0; i < rects.length; i += 4) {
      const inset =
        rects[i + 2] > 2 * line && rects[i + 3] > 2 * line ? line : 0;
      ctx.fillRect(
        rects[i] + inset,
        rects[i + 1] + inset,
        rects[i + 2] - 2 * inset,
        rects[i + 3] - 2 * inset,
      );
    }
  });
  leaves.forEach((rects, colour) => {
    if (rects.length === 0) return;
    ctx.fillStyle = fills[colour];
    for (let i = 0; i < rects.length; i += 4)
      ctx.fillRect(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
  });

  ctx.font = FONT;
  ctx.textBaseline = "middle";
  ctx.fillStyle = TEXT;
  const ellipsis = ctx.measureText("…").width;
  for (const t of tiles) {
    const w = t.x1 - t.x0;
    const h = t.y1 - t.y0;
    if (t.header) {
      const text = fitText(ctx, names(t), w - 8, ellipsis);
      if (text) ctx.fillText(text, t.x0 + 4, t.y0 + HEADER / 2 + 0.5);
    } else if (
      (t.kind < TILE_FOLDER || t.kind === TILE_SMALLER || t.solid) &&
      w >= 48 &&
      h >= 18
    ) {
      const text = fitText(ctx, names(t), w - 8, ellipsis);
      if (text) ctx.fillText(text, t.x0 + 4, t.y0 + 9.5);
    }
  }
}

/** Outlines the hovered and the selected tile on the overlay canvas. */
export function drawMarks(
  ctx: CanvasRenderingContext2D,
  width: number,
  height: number,
  hovered: LaidTile | null,
  selected: LaidTile | null,
) {
  ctx.clearRect(0, 0, width, height);
  const outline = (t: LaidTile, colour: string, line: number) => {
    ctx.lineWidth = line;
    ctx.strokeStyle = colour;
    ctx.strokeRect(
      t.x0 + line / 2,
      t.y0 + line / 2,
      Math.max(0, t.x1 - t.x0 - line),
      Math.max(0, t.y1 - t.y0 - line),
    );
  };
  if (hovered) {
    outline(hovered, "rgba(255, 255, 255, 0.9)", 3);
    outline(hovered, "#0f172a", 1);
  }
  if (selected) outline(selected, "#2563eb", 2.5);
}
