import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { FolderEntry } from "@/lib/types";
import { entry, folder } from "@/testing/fixtures";
import { useRowCursor } from "./use-row-cursor";

const top = [
  folder("Users", { path: "/Users" }),
  folder("Applications", { path: "/Applications" }),
  entry({ name: "notes.txt", path: "/notes.txt" }),
];
const users = [folder("demo", { path: "/Users/demo" })];

function cursorOver(
  rows: FolderEntry[],
  folderPath: string | null,
  arrival: string | null = null,
) {
  return renderHook(
    (p: {
      rows: FolderEntry[];
      folder: string | null;
      arrival: string | null;
    }) => useRowCursor(p.rows, p.folder, p.arrival),
    { initialProps: { rows, folder: folderPath, arrival } },
  );
}

describe("the row the keyboard acts on", () => {
  it.each<[string, string, string | null, string | null, number]>([
    ["a step back selects the folder left", "/Users/demo", null, "/", 0],
    [
      "a step up two levels selects the folder on the way",
      "/Users/demo/Music",
      null,
      "/",
      0,
    ],
    [
      "an arrival selects the entry arrived for",
      "/Users",
      "/notes.txt",
      "/",
      2,
    ],
    ["a step into a folder selects nothing", "/Users", null, "/Users/demo", -1],
    ["a sibling folder is no way back", "/Library", null, "/", -1],
  ])("%s", (_, from, arrival, to, index) => {
    const { result, rerender } = cursorOver(users, from);
    rerender({ rows: to === "/" ? top : users, folder: to, arrival });
    expect(result.current.index).toBe(index);
  });

  it("follows its row by name when the order changes", () => {
    const { result, rerender } = cursorOver(top, "/");
    act(() => result.current.choose(2));
    rerender({ rows: [...top].reverse(), folder: "/", arrival: null });
    expect(result.current.index).toBe(0);
    // The row gone from the listing: nothing is selected.
    rerender({ rows: top.slice(0, 2), folder: "/", arrival: null });
    expect(result.current.index).toBe(-1);
  });
});
