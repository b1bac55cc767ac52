// From a treemap answer to rectangles: d3-hierarchy's squarified layout, nested frames for
// folders (a header line where the name fits), and the cut at tiles too small to see.

import {
  hierarchy,
  treemap,
  treemapSquarify,
  type HierarchyRectangularNode,
} from "d3-hierarchy";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type TreemapAnswer,
} from "@/lib/types";

/** A laid tile's kind beyond the answer's: a folder's remainder of "N smaller items". */
export const TILE_SMALLER = 11;

/** Header height of a framed folder whose name fits, in CSS pixels. */
export const HEADER = 15;
/** Below this width or height (CSS pixels) a folder is drawn as one block, its insides hidden. */
export const MIN_FRAME = 4;

export interface LaidTile {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** Levels below the folder on screen (1: its own entries). */
  depth: number;
  /** A file kind's index, TILE_FOLDER, TILE_PROTECTED_FOLDER or TILE_SMALLER. */
  kind: number;
  /** Index into the answer's tiles; for a remainder, its folder's. */
  tile: number;
  /** Bytes the tile stands for (a protected folder's true figure, not its token area). */
  size: number;
  /** What its area is proportional to: its bytes, or a protected folder's token share. */
  value: number;
  /** A remainder's entry count. */
  count: number;
  /** The index of the enclosing laid tile, -1 at the top. */
  parent: number;
  /** A folder whose frame has room for its name. */
  header: boolean;
  /** A folder drawn as a block: too small to show what it holds. */
  solid: boolean;
}

interface Datum {
  tile: number;
  kind: number;
  value: number;
  count: number;
  children: Datum[];
}

/**
 * The share of its folder a protected folder is drawn with. It holds no counted bytes, so by
 * size it would have no area at all, yet the user must see it is there and why it is empty.
 */
const PROTECTED_SHARE = 0.004;

/**
 * The smallest area an entry is drawn with on its own: room for a tile at least MIN_FRAME
 * pixels across at the aspect ratio of 2 that squarified tiles keep to (4×8 pixels).
 */
export const MIN_TILE_AREA = 2 * MIN_FRAME * MIN_FRAME;

/** Below this area a folder has no frame of its own (see the frame rule of layoutTreemap). */
const FRAMED_AREA = 12 * 12;

/**
 * The area left for what a folder holds, when the folder gets `area` square pixels: its frame
 * (a header or a border) is taken first. The box is taken to be square, the shape that loses
 * least to a frame, so this is never less than the area its children really get.
 */
function innerArea(area: number): number {
  const side = Math.sqrt(area);
  if (side >= 40 && side >= HEADER + 12)
    return (side - 4) * (side - HEADER - 2);
  if (side >= 12) return (side - 4) * (side - 4);
  return area;
}

/**
 * The answer as d3's input, cut to what a `width` × `height` box can show: an entry that would
 * get less than MIN_TILE_AREA is folded into its folder's "N smaller items", and a folder too
 * small to frame anything is one block. The backend cuts by bytes alone, without knowing that
 * every frame takes its border and header from what it holds, so deep down most of its tiles
 * would be under a pixel; laying those out and drawing them costs the most and shows nothing.
 */
function buildData(
  answer: TreemapAnswer,
  width: number,
  height: number,
): Datum | null {
  const { tiles } = answer;
  if (tiles.length === 0) return null;
  const children: number[][] = tiles.map(() => []);
  for (let i = 1; i < tiles.length; i++) children[tiles[i][0]].push(i);
  const token = Math.max(1, answer.size * PROTECTED_SHARE);
  const valueOf = (i: number) =>
    tiles[i][3] === TILE_PROTECTED_FOLDER ? token : tiles[i][2];

  const make = (i: number, room: number): Datum => {
    const [, , size, kind, smallerCount, smallerSize] = tiles[i];
    const d: Datum = { tile: i, kind, value: 0, count: 0, children: [] };
    const isFolder = kind === TILE_FOLDER || kind === TILE_PROTECTED_FOLDER;
    if (!isFolder) {
      d.value = size;
      return d;
    }
    // What the folder's frame leaves for its entries, shared out by bytes.
    const inner = i === 0 ? room : innerArea(room);
    let total = smallerSize;
    for (const c of children[i]) total += valueOf(c);
    let count = smallerCount;
    let folded = smallerSize;
    if (room >= MIN_TILE_AREA && total > 0) {
      for (const c of children[i]) {
        const share = (inner * valueOf(c)) / total;
        if (share < MIN_TILE_AREA && tiles[c][3] !== TILE_PROTECTED_FOLDER) {
          count += 1;
          folded += tiles[c][2];
        } else {
          d.children.push(make(c, share));
        }
      }
    }
    if (
      i !== 0 &&
      d.children.length === 0 &&
      (folded === 0 || room < FRAMED_AREA)
    ) {
      // None of its entries shows on its own, and it has no frame to hold their remainder
      // apart: the folder is one block of its size.
      d.value = kind === TILE_PROTECTED_FOLDER ? token : size;
    } else if (folded > 0) {
      d.children.push({
        tile: i,
        kind: TILE_SMALLER,
        value: folded,
        count,
        children: [],
      });
    }
    return d;
  };
  return make(0, width * height);
}

export interface LayoutResult {
  tiles: LaidTile[];
  width: number;
  height: number;
}

/**
 * Lays the answer out in a `width` × `height` box. Folders at the top level and below get a
 * frame: a header where the name fits, a two-pixel border otherwise, nothing when tiny. The
 * padding is taken from the frame before its children are placed, so within a frame every
 * child's area is its exact share of the inner box. Tiles come parents first.
 */
export function layoutTreemap(
  answer: TreemapAnswer,
  width: number,
  height: number,
): LayoutResult {
  const out: LaidTile[] = [];
  const data = buildData(answer, width, height);
  if (!data || width <= 0 || height <= 0) return { tiles: out, width, height };
  const root = hierarchy<Datum>(data, (d) => d.children)
    .sum((d) => (d.children.length ? 0 : d.value))
    .sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
  if (!root.value) return { tiles: out, width, height };

  const frame = (node: HierarchyRectangularNode<Datum>) => {
    if (node.depth === 0) return "none";
    const w = node.x1 - node.x0;
    const h = node.y1 - node.y0;
    if (w >= 40 && h >= HEADER + 12) return "header";
    if (w >= 12 && h >= 12) return "border";
    return "none";
  };
  const side = (node: HierarchyRectangularNode<Datum>) =>
    frame(node) === "none" ? 0 : 2;
  const laid = treemap<Datum>()
    .tile(treemapSquarify)
    .size([width, height])
    .paddingInner(0)
    .paddingLeft(side)
    .paddingRight(side)
    .paddingBottom(side)
    .paddingTop((node) => {
      const f = frame(node);
      return f === "header" ? HEADER : f === "border" ? 2 : 0;
    })(root);

  const visit = (node: HierarchyRectangularNode<Datum>, parent: number) => {
    const d = node.data;
    const w = node.x1 - node.x0;
    const h = node.y1 - node.y0;
    const isFolder = d.kind === TILE_FOLDER || d.kind === TILE_PROTECTED_FOLDER;
    const solid = isFolder && (w < MIN_FRAME || h < MIN_FRAME);
    const index = out.length;
    if (node.depth > 0) {
      const t = answer.tiles[d.tile];
      out.push({
        x0: node.x0,
        y0: node.y0,
        x1: node.x1,
        y1: node.y1,
        depth: node.depth,
        kind: d.kind,
        tile: d.tile,
        size: d.kind === TILE_SMALLER ? d.value : t[2],
        value: node.value ?? 0,
        count: d.count,
        parent,
        header: isFolder && !solid && frame(node) === "header",
        solid: solid || (isFolder && !node.children),
      });
    }
    if (solid || !node.children) return;
    for (const child of node.children)
      visit(child, node.depth > 0 ? index : -1);
  };
  visit(laid, -1);
  return { tiles: out, width, height };
}

/** The deepest laid tile under the point, or -1. Tiles come parents first, so the last hit is it. */
export function tileAt(tiles: LaidTile[], x: number, y: number): number {
  for (let i = tiles.length - 1; i >= 0; i--) {
    const t = tiles[i];
    if (x >= t.x0 && x < t.x1 && y >= t.y0 && y < t.y1) return i;
  }
  return -1;
}

/** The path of every answer tile, built from the folder's path and the names on the way. */
export function tilePaths(answer: TreemapAnswer): string[] {
  const paths: string[] = new Array(answer.tiles.length);
  for (let i = 0; i < answer.tiles.length; i++) {
    const [parent, name] = answer.tiles[i];
    if (parent < 0) {
      paths[i] = answer.path;
    } else {
      const base = paths[parent];
      paths[i] = base.endsWith("/") ? base + name : `${base}/${name}`;
    }
  }
  return paths;
}
