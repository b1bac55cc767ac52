import { describe, expect, it } from "vitest";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type TreemapAnswer,
  type TreemapTile,
} from "@/lib/types";
import {
  MIN_FRAME,
  TILE_SMALLER,
  layoutTreemap,
  tileAt,
  tilePaths,
  type LaidTile,
} from "./layout";

const KINDS = {
  image: 0,
  video: 0,
  audio: 0,
  archive: 0,
  document: 0,
  code: 0,
  application: 0,
  system: 0,
  other: 0,
};

/** An answer from a nested description: a number is a file, an object a folder. */
type Spec = number | [count: number, bytes: number] | { [name: string]: Spec };
function answerOf(spec: Record<string, Spec>, path = "/data"): TreemapAnswer {
  const tiles: TreemapTile[] = [];
  const add = (parent: number, name: string, s: Spec): number => {
    const index = tiles.length;
    if (typeof s === "number") {
      tiles.push([parent, name, s, 8, 0, 0]);
      return s;
    }
    tiles.push([parent, name, 0, TILE_FOLDER, 0, 0]);
    let total = 0;
    for (const [child, sub] of Object.entries(s)) {
      if (child === "smaller") {
        const [count, bytes] = sub as [number, number];
        tiles[index][4] = count;
        tiles[index][5] = bytes;
        total += bytes;
      } else if (child === "protected") {
        tiles.push([index, child, 0, TILE_PROTECTED_FOLDER, 0, 0]);
      } else {
        total += add(index, child, sub as Spec);
      }
    }
    tiles[index][2] = total;
    return total;
  };
  const size = add(-1, "data", spec);
  return { path, size, kinds: KINDS, tiles };
}

// Sizes falling off like those of a real folder: a few large entries, a long tail.
const tail = (n: number, scale = 1e9) =>
  Object.fromEntries(
    Array.from({ length: n }, (_, i) => [
      `f${i}`,
      Math.round(scale / (i + 1) ** 1.3) + 1,
    ]),
  );

const cases: {
  name: string;
  answer: TreemapAnswer;
  width: number;
  height: number;
}[] = [
  {
    name: "a flat folder of 2,000 files",
    answer: answerOf(tail(2000)),
    width: 1200,
    height: 700,
  },
  {
    name: "nested folders with remainders",
    answer: answerOf({
      a: { ...tail(40, 5e8), deep: { ...tail(30, 2e8), smaller: [900, 3e6] } },
      b: { ...tail(80, 3e8), smaller: [5000, 9e6] },
      c: tail(10, 1e7),
      big: 7e8,
      smaller: [12000, 4e6],
    }),
    width: 1000,
    height: 640,
  },
  {
    name: "a long, thin box",
    answer: answerOf({ x: tail(50, 1e8), y: tail(50, 5e7), ...tail(100, 1e8) }),
    width: 1400,
    height: 60,
  },
  {
    name: "a protected folder beside large ones",
    answer: answerOf({ protected: {}, a: tail(20, 1e9), b: 4e8 }),
    width: 800,
    height: 500,
  },
];

const area = (t: { x0: number; y0: number; x1: number; y1: number }) =>
  (t.x1 - t.x0) * (t.y1 - t.y0);

function siblingsOf(tiles: LaidTile[]) {
  const groups = new Map<number, LaidTile[]>();
  for (const t of tiles) {
    const list = groups.get(t.parent) ?? [];
    list.push(t);
    groups.set(t.parent, list);
  }
  return groups;
}

describe("layoutTreemap", () => {
  it.each(cases)(
    "$name: every area is its share of its frame, within 1%",
    ({ answer, width, height }) => {
      const { tiles } = layoutTreemap(answer, width, height);
      expect(tiles.length).toBeGreaterThan(0);
      for (const [, group] of siblingsOf(tiles)) {
        const totalValue = group.reduce((s, t) => s + t.value, 0);
        const totalArea = group.reduce((s, t) => s + area(t), 0);
        const off = group
          .map((t) => ({ t, share: t.value / totalValue }))
          .filter(
            ({ t, share }) =>
              Math.abs(area(t) / totalArea - share) > 0.01 * share + 1e-9,
          );
        expect(off).toEqual([]);
      }
      // The top level fills the box.
      const top = siblingsOf(tiles).get(-1) ?? [];
      expect(top.reduce((s, t) => s + area(t), 0)).toBeCloseTo(
        width * height,
        3,
      );
    },
  );

  it.each(cases)(
    "$name: tiles lie inside their parent and never overlap",
    ({ answer, width, height }) => {
      const { tiles } = layoutTreemap(answer, width, height);
      const eps = 1e-6;
      // Collected, then checked once: an expect per pair would take seconds.
      const outside: number[] = [];
      const overlaps: [number, number][] = [];
      tiles.forEach((t, i) => {
        const p =
          t.parent >= 0
            ? tiles[t.parent]
            : { x0: 0, y0: 0, x1: width, y1: height };
        if (
          t.x0 < p.x0 - eps ||
          t.y0 < p.y0 - eps ||
          t.x1 > p.x1 + eps ||
          t.y1 > p.y1 + eps
        )
          outside.push(i);
      });
      for (const [, group] of siblingsOf(tiles)) {
        const sorted = [...group].sort((a, b) => a.x0 - b.x0);
        for (let i = 0; i < sorted.length; i++) {
          for (
            let j = i + 1;
            j < sorted.length && sorted[j].x0 < sorted[i].x1 - eps;
            j++
          ) {
            const w =
              Math.min(sorted[i].x1, sorted[j].x1) -
              Math.max(sorted[i].x0, sorted[j].x0);
            const h =
              Math.min(sorted[i].y1, sorted[j].y1) -
              Math.max(sorted[i].y0, sorted[j].y0);
            if (w > eps && h > eps)
              overlaps.push([
                tiles.indexOf(sorted[i]),
                tiles.indexOf(sorted[j]),
              ]);
          }
        }
      }
      expect(outside).toEqual([]);
      expect(overlaps).toEqual([]);
    },
  );

  it("draws a folder's remainder as one tile and hides what tiny folders hold", () => {
    const answer = answerOf({
      big: 1e9,
      b: { ...tail(5, 1e7), smaller: [4000, 2e7] },
      // About 40 px² of 600×400: kept, but too small to show what it holds.
      small: { one: 1e5, two: 7e4 },
      // Far under a pixel: one of its folder's smaller items.
      tiny: { one: 10, two: 10 },
      smaller: [250, 1e6],
    });
    const { tiles } = layoutTreemap(answer, 600, 400);
    const paths = tilePaths(answer);
    const smaller = tiles.filter((t) => t.kind === TILE_SMALLER);
    expect(smaller.map((t) => [paths[t.tile], t.count, t.size])).toEqual([
      ["/data/b", 4000, 2e7],
      ["/data", 251, 1e6 + 20],
    ]);
    expect(tiles.some((t) => paths[t.tile].startsWith("/data/tiny"))).toBe(
      false,
    );
    const small = tiles.findIndex((t) => paths[t.tile] === "/data/small");
    expect(tiles[small].solid).toBe(true);
    expect(area(tiles[small])).toBeLessThan(12 * 12);
    expect(tiles.some((t) => t.parent === small)).toBe(false);
  });

  it.each(cases)(
    "$name: an entry too small for a tile of about 4×4 pixels is one of its folder's smaller items",
    ({ answer, width, height }) => {
      const { tiles } = layoutTreemap(answer, width, height);
      const paths = tilePaths(answer);
      const shown = new Set(
        tiles.filter((t) => t.kind !== TILE_SMALLER).map((t) => paths[t.tile]),
      );
      // Every answer entry left out is counted in the remainder of the nearest folder shown.
      const counted = new Map<string, number>();
      for (const t of tiles)
        if (t.kind === TILE_SMALLER) counted.set(paths[t.tile], t.count);
      const leftOut = new Map<string, number>();
      answer.tiles.forEach(([parent], i) => {
        if (parent < 0 || shown.has(paths[i]) || !shown.has(paths[parent]))
          return;
        leftOut.set(paths[parent], (leftOut.get(paths[parent]) ?? 0) + 1);
      });
      for (const [folder, n] of leftOut) {
        const own = answer.tiles[paths.indexOf(folder)][4];
        const solid = tiles.find((t) => paths[t.tile] === folder)?.solid;
        if (!solid) expect(counted.get(folder)).toBe(own + n);
      }
      // Drawn tiles of files are never far under the size the map resolves.
      const files = tiles.filter((t) => t.kind < TILE_FOLDER);
      expect(files.filter((t) => area(t) < MIN_FRAME * MIN_FRAME)).toEqual([]);
    },
  );

  it("gives a protected folder a visible tile of its own", () => {
    const answer = answerOf({ protected: {}, a: 1e9 });
    const { tiles } = layoutTreemap(answer, 800, 500);
    const p = tiles.find((t) => t.kind === TILE_PROTECTED_FOLDER);
    expect(p && area(p)).toBeGreaterThan(100);
    expect(p?.size).toBe(0);
  });

  it("finds the deepest tile under a point, and builds paths from the folder's", () => {
    const answer = answerOf({ a: { b: 100, c: 50 } }, "/");
    const { tiles } = layoutTreemap(answer, 400, 300);
    const paths = tilePaths(answer);
    expect(paths).toEqual(["/", "/a", "/a/b", "/a/c"]);
    const b = tiles.find((t) => paths[t.tile] === "/a/b")!;
    expect(tileAt(tiles, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2)).toBe(
      tiles.indexOf(b),
    );
    expect(tiles[tileAt(tiles, 5, 5)].kind).toBe(TILE_FOLDER);
    expect(tileAt(tiles, 500, 5)).toBe(-1);
  });
});
