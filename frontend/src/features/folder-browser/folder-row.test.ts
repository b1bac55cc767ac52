import { describe, expect, it } from "vitest";
import type { FolderEntry } from "@/lib/types";
import { entry } from "@/testing/fixtures";
import { sameEntry } from "./folder-row";

const file = entry({ name: "a.txt", size: 10, modTime: Number.NaN });

describe("whether a row is drawn again", () => {
  it.each<[string, FolderEntry | null, FolderEntry | null, boolean]>([
    ["the same object", file, file, true],
    ["an equal copy, an unknown date included", file, { ...file }, true],
    ["a new size", file, { ...file, size: 11 }, false],
    ["a field only one has", file, { ...file, isNotScanned: true }, false],
    ["a spare row and an entry", null, file, false],
    ["two spare rows", null, null, true],
  ])("%s", (_, a, b, same) => {
    expect(sameEntry(a, b)).toBe(same);
  });
});
