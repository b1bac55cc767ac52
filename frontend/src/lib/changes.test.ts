import { describe, expect, it } from "vitest";
import { entry, folder, listing as contentsOf } from "@/testing/fixtures";
import { encodeListing } from "@/testing/fake-bridge";
import { changeKey, growthStep, isCompared } from "./changes";
import { formatChange, formatScanTime, MINUS } from "./format";
import { decodeListing } from "./listing";
import { listingIn } from "./sizes";
import { LISTING_FOLDER, LISTING_GONE, type FolderListing } from "./types";

const GB = 1024 ** 3;
const MB = 1024 ** 2;

describe("formatChange", () => {
  it.each<[number, string, string]>([
    [3.2 * GB, "+3.2 GB", "+3,2 GB"],
    [-120 * MB, `${MINUS}120 MB`, `${MINUS}120 MB`],
    [-1536, `${MINUS}1.5 KB`, `${MINUS}1,5 KB`],
    [1, "+1.0 B", "+1,0 B"],
    [0, "0 B", "0 B"],
    [Number.NaN, "0 B", "0 B"],
  ])("%d bytes read %s (ro: %s)", (bytes, en, ro) => {
    expect(formatChange(bytes, "en")).toBe(en);
    expect(formatChange(bytes, "ro")).toBe(ro);
  });
});

describe("formatScanTime", () => {
  const at = Date.UTC(2026, 11, 10, 14, 2, 3) / 1000;
  it.each([
    ["en", "Dec 10, 14:02"],
    ["ro", "10 dec., 14:02"],
  ])("writes the date and a 24-hour time in %s", (locale, text) => {
    expect(formatScanTime(at, locale, "UTC")).toBe(text);
  });

  it("writes nothing for a time not known", () => {
    expect(formatScanTime(0, "en", "UTC")).toBe("");
    expect(formatScanTime(Number.NaN, "en", "UTC")).toBe("");
  });

  it("writes the hours after noon and before one on the 24-hour clock", () => {
    const past = Date.UTC(2026, 0, 5, 0, 7) / 1000;
    expect(formatScanTime(past, "en", "UTC")).toBe("Jan 5, 00:07");
  });
});

describe("changes of a compared listing", () => {
  // Three live rows (grown folder, new file, shrunk file) and one gone after them.
  const compared = (over: Partial<FolderListing> = {}): FolderListing => ({
    path: "/data",
    prefix: "/data/",
    names: ["logs", "new.iso", "old.db", "cache"],
    flags: [LISTING_FOLDER, 0, 0, LISTING_FOLDER | LISTING_GONE],
    sizes: [4000, 2000, 1000, 3000],
    apparentSizes: [3900, 1990, 800, 2950],
    linkCounts: [1, 1, 1, 1],
    itemCounts: [5, 0, 0, 9],
    modTimes: [null, null, null, null],
    totalSize: 7000,
    totalApparentSize: 6690,
    folderCount: 1,
    fileCount: 2,
    isPartial: false,
    changes: [1000, null, -500, -3000],
    apparentChanges: [900, null, -400, -2950],
    ...over,
  });

  it("decodes each row's change, the new ones as null and the gone ones flagged", () => {
    const rows = decodeListing(compared()).entries!;
    expect(rows.map((e) => [e.name, e.change, e.isGone ?? false])).toEqual([
      ["logs", 1000, false],
      ["new.iso", null, false],
      ["old.db", -500, false],
      ["cache", -3000, true],
    ]);
    // A gone entry takes no share of the folder as it is now.
    expect(rows[3].pctParent).toBe(0);
    expect(isCompared(rows)).toBe(true);
  });

  it("takes the apparent change with the apparent size", () => {
    const shown = listingIn(decodeListing(compared()), "apparent").entries!;
    expect(shown.map((e) => [e.size, e.change])).toEqual([
      [3900, 900],
      [1990, null],
      [800, -400],
      [2950, -2950],
    ]);
    expect(shown[3].pctParent).toBe(0);
  });

  it("keeps the one change in both modes when the listing sends no apparent column", () => {
    const one = decodeListing(compared({ apparentChanges: undefined }));
    expect(listingIn(one, "apparent").entries!.map((e) => e.change)).toEqual([
      1000,
      null,
      -500,
      -3000,
    ]);
  });

  it("leaves a listing that is not compared as it was", () => {
    const plain = decodeListing(
      compared({ changes: undefined, apparentChanges: undefined }),
    );
    expect(plain.entries!.every((e) => !("change" in e))).toBe(true);
    expect(isCompared(plain.entries!)).toBe(false);
    // Without a compare scan there is no gone row either: its bit alone changes nothing.
    expect(plain.entries![3].isGone).toBeUndefined();
  });

  it("travels through the fake bridge's encoding unchanged", () => {
    const contents = contentsOf("/data", [
      folder("logs", { path: "/data/logs", size: 4000, change: 1000 }),
      entry({ name: "new.iso", path: "/data/new.iso", size: 2, change: null }),
      folder("cache", {
        path: "/data/cache",
        size: 3000,
        change: -3000,
        isGone: true,
      }),
    ]);
    const back = decodeListing(encodeListing(contents)).entries!;
    expect(back.map((e) => [e.change, e.isGone ?? false])).toEqual([
      [1000, false],
      [null, false],
      [-3000, true],
    ]);
  });

  it("sorts by change with a new entry's whole size as its growth", () => {
    expect(changeKey(entry({ name: "n", size: 77, change: null }))).toBe(77);
    expect(changeKey(entry({ name: "s", size: 77, change: -5 }))).toBe(-5);
    expect(changeKey(entry({ name: "x", size: 77 }))).toBeNaN();
  });
});

describe("growthStep", () => {
  it.each<[string, number, number, number]>([
    ["unchanged", 0, 1000, 2],
    ["less than a hundredth either way", 9, 1000, 2],
    ["a little growth", 100, 1000, 3],
    ["a quarter of the size now", 250, 1000, 4],
    ["new since (all of its size)", 1000, 1000, 4],
    ["a little shrink", -100, 1000, 1],
    ["lost a quarter of what it was", -400, 1200, 0],
    ["shrank to nothing", -500, 0, 0],
    ["nothing then and now", 0, 0, 2],
  ])("%s", (_, change, size, step) => {
    expect(growthStep(change, size)).toBe(step);
  });
});
