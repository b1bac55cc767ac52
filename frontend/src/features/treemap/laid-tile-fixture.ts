// A laid tile for the map's tests: a 10 × 10 file tile at the top left, with what a test sets.

import type { LaidTile } from "./layout";

export const laidTile = (over: Partial<LaidTile>): LaidTile => ({
  x0: 0,
  y0: 0,
  x1: 10,
  y1: 10,
  depth: 1,
  kind: 0,
  tile: 0,
  size: 1000,
  value: 1000,
  count: 0,
  parent: -1,
  header: false,
  solid: false,
  ...over,
});
