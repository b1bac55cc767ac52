// Painting a laid-out treemap on a canvas. Tiles are batched into one path per colour, so ten
// thousand tiles cost a few fills rather than ten thousand.

import { TILE_FOLDER, TILE_PROTECTED_FOLDER } from "@/lib/types";
import { KIND_COLOURS } from "@/lib/kinds";
import { HEADER, TILE_SMALLER, type LaidTile } from "./layout";

const FRAME_FILLS = ["#f1f5f9", "#e2e8f0"];
const FRAME_BORDER = "#64748b";
const SOLID_FOLDER = "#cbd5e1";
const SMALLER_FILL = "#e7e5e4";
const TILE_EDGE = "rgba(15, 23, 42, 0.35)";
const TEXT = "#0f172a";
const FONT = "11px system-ui, sans-serif";

let hatch: CanvasPattern | null = null;
function hatchPattern(ctx: CanvasRenderingContext2D): CanvasPattern | string {
  if (hatch) return hatch;
  const tile = document.createElement("canvas");
  tile.width = 8;
  tile.height = 8;
  const g = tile.getContext("2d");
  if (!g) return "#fcd34d";
  g.fillStyle = "#fef3c7";
  g.fillRect(0, 0, 8, 8);
  g.strokeStyle = "#d97706";
  g.lineWidth = 1.5;
  g.beginPath();
  g.moveTo(-2, 10);
  g.lineTo(10, -2);
  g.moveTo(-2, 2);
  g.lineTo(2, -2);
  g.moveTo(6, 10);
  g.lineTo(10, 6);
  g.stroke();
  hatch = ctx.createPattern(tile, "repeat");
  return hatch ?? "#fcd34d";
}

function fillStyleOf(t: LaidTile): number {
  // Index into the batch list below.
  if (t.kind < KIND_COLOURS.length) return t.kind;
  if (t.kind === TILE_SMALLER) return KIND_COLOURS.length;
  if (t.kind === TILE_PROTECTED_FOLDER) return KIND_COLOURS.length + 1;
  if (t.solid) return KIND_COLOURS.length + 2;
  return KIND_COLOURS.length + 3 + ((t.depth - 1) % FRAME_FILLS.length);
}

/** Text cut to `width` with an ellipsis, or "" when not even one letter fits. */
function fitText(ctx: CanvasRenderingContext2D, text: string, width: number) {
  if (ctx.measureText(text).width <= width) return text;
  let lo = 0;
  let hi = text.length;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (ctx.measureText(`${text.slice(0, mid)}…`).width <= width) lo = mid;
    else hi = mid - 1;
  }
  return lo === 0 ? "" : `${text.slice(0, lo)}…`;
}

/**
 * Paints every tile: frames, then files by colour, then edges, then names. `names` gives a
 * tile's label (the answer's name, or "N smaller items").
 */
export function drawTreemap(
  ctx: CanvasRenderingContext2D,
  tiles: LaidTile[],
  width: number,
  height: number,
  names: (t: LaidTile) => string,
) {
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = FRAME_FILLS[0];
  ctx.fillRect(0, 0, width, height);

  const fills: string[] = [
    ...KIND_COLOURS,
    SMALLER_FILL,
    "", // the hatch, made on first use
    SOLID_FOLDER,
    ...FRAME_FILLS,
  ];
  const batches = fills.map(() => new Path2D());
  // Frames must stack, parents under children, but frames of one depth never overlap: one
  // path per depth, filled in depth order, paints them all in a few fills.
  const framesByDepth: Path2D[] = [];
  const frames = new Path2D();
  const edges = new Path2D();
  for (const t of tiles) {
    const w = t.x1 - t.x0;
    const h = t.y1 - t.y0;
    if (w <= 0 || h <= 0) continue;
    if (t.kind === TILE_FOLDER && !t.solid) {
      (framesByDepth[t.depth] ??= new Path2D()).rect(t.x0, t.y0, w, h);
      if (w >= 3 && h >= 3) frames.rect(t.x0 + 0.5, t.y0 + 0.5, w - 1, h - 1);
    } else {
      // Leaves never overlap, so one fill per colour paints them all.
      batches[fillStyleOf(t)].rect(t.x0, t.y0, w, h);
      if (w >= 3 && h >= 3)
        edges.rect(t.x0 + 0.25, t.y0 + 0.25, w - 0.5, h - 0.5);
    }
  }
  framesByDepth.forEach((path, depth) => {
    ctx.fillStyle = FRAME_FILLS[(depth - 1) % FRAME_FILLS.length];
    ctx.fill(path);
  });
  for (let i = 0; i < fills.length; i++) {
    ctx.fillStyle =
      i === KIND_COLOURS.length + 1 ? hatchPattern(ctx) : fills[i];
    ctx.fill(batches[i]);
  }
  ctx.lineWidth = 0.5;
  ctx.strokeStyle = TILE_EDGE;
  ctx.stroke(edges);
  ctx.lineWidth = 1;
  ctx.strokeStyle = FRAME_BORDER;
  ctx.stroke(frames);

  ctx.font = FONT;
  ctx.textBaseline = "middle";
  ctx.fillStyle = TEXT;
  for (const t of tiles) {
    const w = t.x1 - t.x0;
    const h = t.y1 - t.y0;
    if (t.header) {
      const text = fitText(ctx, names(t), w - 8);
      if (text) ctx.fillText(text, t.x0 + 4, t.y0 + HEADER / 2 + 0.5);
    } else if (
      (t.kind < TILE_FOLDER || t.kind === TILE_SMALLER || t.solid) &&
      w >= 48 &&
      h >= 18
    ) {
      const text = fitText(ctx, names(t), w - 8);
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
