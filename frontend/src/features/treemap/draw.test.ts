import { describe, expect, it } from "vitest";
import { GROWTH_COLOURS } from "@/lib/changes";
import { KIND_COLOURS } from "@/lib/kinds";
import { drawTreemap, fitText } from "./draw";
import { byGrowth } from "./tile-colours";
import { TILE_SMALLER } from "./layout";
import { laidTile } from "./laid-tile-fixture";

// A font of 6 pixels a letter and a 4-pixel ellipsis.
const ctx = {
  measureText: (text: string) => ({
    width: [...text].reduce((w, c) => w + (c === "…" ? 4 : 6), 0),
  }),
} as unknown as CanvasRenderingContext2D;

describe("fitText", () => {
  it.each([
    ["fits whole", "report.pdf", 60, "report.pdf"],
    ["one letter too long", "report.pdf", 59, "report.pd…"],
    [
      "cut to the room left beside the ellipsis",
      "a-very-long-name.iso",
      50,
      "a-very-…",
    ],
    ["one letter and the ellipsis", "movies", 10, "m…"],
    ["not even one letter", "movies", 9, ""],
    ["no room at all", "movies", 0, ""],
  ])("%s", (_, text, width, cut) => {
    const got = fitText(ctx, text, width, 4);
    expect(got).toBe(cut);
    expect(ctx.measureText(got).width).toBeLessThanOrEqual(Math.max(0, width));
  });
});

describe("drawTreemap's colours", () => {
  const tile = laidTile;
  // Three image files side by side: one grown by half, one unchanged, one shrunk a little.
  const tiles = [
    tile({ tile: 1, x0: 0, x1: 10 }),
    tile({ tile: 2, x0: 10, x1: 20 }),
    tile({ tile: 3, x0: 20, x1: 30 }),
    tile({ tile: 4, x0: 30, x1: 40, kind: TILE_SMALLER }),
  ];
  function fillsAt(changes?: number[]) {
    const fills = new Map<number, unknown>();
    const ctx = {
      fillStyle: "" as unknown,
      font: "",
      textBaseline: "",
      clearRect() {},
      fillText() {},
      measureText: () => ({ width: 1000 }),
      createPattern: () => "hatch",
      fillRect(x: number) {
        fills.set(x, ctx.fillStyle);
      },
    };
    drawTreemap(
      ctx as unknown as CanvasRenderingContext2D,
      tiles,
      40,
      10,
      () => "",
      1,
      changes ? byGrowth(changes) : undefined,
    );
    return [0, 10, 20, 30].map((x) => fills.get(x));
  }

  it("fills files by kind, and by growth when given the changes", () => {
    expect(fillsAt().slice(0, 3)).toEqual([
      KIND_COLOURS[0],
      KIND_COLOURS[0],
      KIND_COLOURS[0],
    ]);
    const byGrowth = fillsAt([0, 500, 0, -100, 0]);
    expect(byGrowth.slice(0, 3)).toEqual([
      GROWTH_COLOURS[4],
      GROWTH_COLOURS[2],
      GROWTH_COLOURS[1],
    ]);
    // A remainder of smaller items has no change of its own: it keeps its own fill.
    expect(byGrowth[3]).toBe(fillsAt()[3]);
  });
});
