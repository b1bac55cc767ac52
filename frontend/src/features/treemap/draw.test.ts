import { describe, expect, it } from "vitest";
import { fitText } from "./draw";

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
