// How the map colours its files and blocks (the frames of folders keep their own greys). A
// colouring is a list of fills and the index of a tile's fill in it: the map paints the tiles
// of one fill together, so a colouring with few fills paints fastest. A new colour mode is one
// more TileColouring handed to drawTreemap.

import { GROWTH_COLOURS, growthStep } from "@/lib/changes";
import { KIND_COLOURS } from "@/lib/kinds";
import { TILE_PROTECTED_FOLDER } from "@/lib/types";
import { TILE_SMALLER, type LaidTile } from "./layout";

export interface TileColouring {
  /** The fills, made once per painting. */
  fills: (ctx: CanvasRenderingContext2D) => (string | CanvasPattern)[];
  /** The index in `fills` of a leaf tile's fill. */
  fillOf: (tile: LaidTile) => number;
}

const SOLID_FOLDER = "#cbd5e1";
const SMALLER_FILL = "#e7e5e4";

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

/** By kind: a file by its kind's colour; remainders, protected folders and solid blocks apart. */
export const BY_KIND: TileColouring = {
  fills: (ctx) => [
    ...KIND_COLOURS,
    SMALLER_FILL,
    hatchPattern(ctx),
    SOLID_FOLDER,
  ],
  fillOf: (t) => {
    if (t.kind < KIND_COLOURS.length) return t.kind;
    if (t.kind === TILE_SMALLER) return KIND_COLOURS.length;
    if (t.kind === TILE_PROTECTED_FOLDER) return KIND_COLOURS.length + 1;
    return KIND_COLOURS.length + 2;
  },
};

/**
 * By growth since the earlier scan the tree is compared with: `changes` holds each answer
 * tile's change in bytes. A remainder has no change of its own and keeps its fill, as does a
 * protected folder.
 */
export function byGrowth(changes: readonly number[]): TileColouring {
  return {
    fills: (ctx) => [...GROWTH_COLOURS, SMALLER_FILL, hatchPattern(ctx)],
    fillOf: (t) => {
      if (t.kind === TILE_SMALLER) return GROWTH_COLOURS.length;
      if (t.kind === TILE_PROTECTED_FOLDER) return GROWTH_COLOURS.length + 1;
      return growthStep(changes[t.tile] ?? 0, t.size);
    },
  };
}
