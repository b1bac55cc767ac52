import { describe, expect, it } from "vitest";
import { decodeListing, flagsOf } from "./listing";
import { formatDate, timeValue } from "./format";
import type { FolderListing } from "./types";

const listing = (over: Partial<FolderListing>): FolderListing => ({
  path: "/data",
  prefix: "/data/",
  names: [],
  flags: [],
  sizes: [],
  apparentSizes: [],
  linkCounts: [],
  itemCounts: [],
  modTimes: [],
  totalSize: 0,
  totalApparentSize: 0,
  folderCount: 0,
  fileCount: 0,
  isPartial: false,
  ...over,
});

describe("decodeListing", () => {
  it("gives each excluded row its pattern, and a word for a pattern a file does not name", () => {
    const contents = decodeListing(
      listing({
        names: ["app", "node_modules", "old.tmp"],
        flags: [1, 1 | 32, 32],
        sizes: [9, 0, 0],
        apparentSizes: [9, 0, 0],
        linkCounts: [1, 1, 1],
        itemCounts: [2, 0, 0],
        modTimes: [null, null, null],
        excludedBy: { "1": "node_modules" },
      }),
    );
    expect(contents.entries!.map((e) => e.excludedBy)).toEqual([
      undefined,
      "node_modules",
      "pattern",
    ]);
  });

  it("rebuilds each entry from its columns", () => {
    const contents = decodeListing(
      listing({
        path: "/",
        prefix: "/",
        // A name that is not UTF-8 arrives with a lone surrogate and must stay as it came.
        names: ["Users", "caf\udce9", "Library", "gone", "later"],
        flags: [1, 0, 1 | 2, 1 | 4, 1 | 16],
        sizes: [3, 1, 0, 0, 0],
        apparentSizes: [2, 5, 0, 0, 0],
        linkCounts: [1, 3, 1, 1, 1],
        itemCounts: [7, 0, 0, 0, 0],
        modTimes: [1700000000, 0, null, null, null],
        totalSize: 4,
        folderCount: 3,
        fileCount: 1,
        isPartial: true,
      }),
    );
    expect(contents.entries).toEqual([
      {
        name: "Users",
        path: "/Users",
        isDir: true,
        isRestricted: false,
        size: 3,
        pctParent: 75,
        itemCount: 7,
        modTime: 1700000000,
        isUnreadable: false,
        apparentSize: 2,
        linkCount: 1,
        isOtherVolume: false,
        isNotScanned: false,
      },
      expect.objectContaining({
        path: "/caf\udce9",
        isDir: false,
        pctParent: 25,
        modTime: 0,
        apparentSize: 5,
        linkCount: 3,
      }),
      expect.objectContaining({ isDir: true, isRestricted: true }),
      expect.objectContaining({ isDir: true, isUnreadable: true }),
      // A folder the running scan has linked but not walked yet.
      expect.objectContaining({ isDir: true, isNotScanned: true }),
    ]);
    expect(Number.isNaN(contents.entries![2].modTime)).toBe(true);
    expect(contents).toMatchObject({
      path: "/",
      totalSize: 4,
      folderCount: 3,
      fileCount: 1,
      isPartial: true,
    });
  });

  it("gives an empty folder no entries and a folder of nothing a zero share", () => {
    expect(decodeListing(listing({})).entries).toBeNull();
    const zero = decodeListing(
      listing({
        names: ["a"],
        flags: [0],
        sizes: [0],
        itemCounts: [0],
        modTimes: [5],
      }),
    );
    expect(zero.entries![0].pctParent).toBe(0);
  });
});

describe("times from a compact listing", () => {
  it.each([
    [1700000000, 1700000000000, "Nov 14, 2023"],
    [0, 0, "Jan 1, 1970"],
    [Number.NaN, Number.NaN, ""],
    ["2023-11-14T22:13:20Z", 1700000000000, "Nov 14, 2023"],
    ["0001-01-01T00:00:00Z", Number.NaN, ""],
  ])("reads %s as the same instant as its text", (time, ms, shown) => {
    expect(timeValue(time)).toBe(ms);
    expect(formatDate(time, "en-US", "UTC")).toBe(shown);
  });
});

describe("flagsOf", () => {
  it.each([1, 2, 4, 8, 16, 32, 64, 1 | 2 | 16])(
    "gives back the flags %i an entry was decoded from",
    (flags) => {
      const contents = decodeListing(
        listing({
          names: ["x"],
          flags: [flags],
          sizes: [1],
          apparentSizes: [1],
          linkCounts: [1],
          itemCounts: [0],
          modTimes: [null],
          totalSize: 1,
          // A gone entry is marked only in a compared listing.
          changes: [0],
        }),
      );
      expect(flagsOf(contents.entries![0])).toBe(flags);
    },
  );
});
