import { describe, expect, it } from "vitest";
import {
  NO_TYPING,
  TYPE_AHEAD_PAUSE_MS,
  childOnTheWay,
  offsetToShow,
  rowKeyAction,
  typeAhead,
  type KeyPress,
  type RowAction,
} from "./table-keys";

describe("rowKeyAction", () => {
  const ctx = { count: 10, selected: 4, page: 3 };
  it.each<[string, KeyPress, RowAction | null]>([
    ["Down", { key: "ArrowDown" }, { kind: "select", index: 5 }],
    ["Up", { key: "ArrowUp" }, { kind: "select", index: 3 }],
    ["Page Down", { key: "PageDown" }, { kind: "select", index: 7 }],
    ["Page Up", { key: "PageUp" }, { kind: "select", index: 1 }],
    ["Home", { key: "Home" }, { kind: "select", index: 0 }],
    ["End", { key: "End" }, { kind: "select", index: 9 }],
    ["Enter", { key: "Enter" }, { kind: "activate" }],
    ["Backspace", { key: "Backspace" }, { kind: "back" }],
    ["Alt+Left", { key: "ArrowLeft", altKey: true }, { kind: "back" }],
    ["Alt+Right", { key: "ArrowRight", altKey: true }, { kind: "forward" }],
    ["Delete", { key: "Delete" }, { kind: "delete" }],
    ["Cmd+Backspace", { key: "Backspace", metaKey: true }, { kind: "delete" }],
    ["the menu key", { key: "ContextMenu" }, { kind: "menu" }],
    ["Shift+F10", { key: "F10", shiftKey: true }, { kind: "menu" }],
    ["a letter", { key: "d" }, { kind: "type", text: "d" }],
    ["a capital", { key: "D", shiftKey: true }, { kind: "type", text: "D" }],
    ["a letter of another script", { key: "ș" }, { kind: "type", text: "ș" }],
    ["a dot", { key: "." }, { kind: "type", text: "." }],
    // Left to the browser and the page.
    ["Space", { key: " " }, null],
    ["Tab", { key: "Tab" }, null],
    ["Ctrl+F", { key: "f", ctrlKey: true }, null],
    ["Cmd+A", { key: "a", metaKey: true }, null],
    ["Alt+Down", { key: "ArrowDown", altKey: true }, null],
    [
      "Alt+Shift+Left",
      { key: "ArrowLeft", altKey: true, shiftKey: true },
      null,
    ],
    ["F10 alone", { key: "F10" }, null],
    ["Ctrl+Backspace", { key: "Backspace", ctrlKey: true }, null],
    ["Shift", { key: "Shift", shiftKey: true }, null],
  ])("%s", (_, press, action) => {
    expect(rowKeyAction(press, ctx)).toEqual(action);
  });

  it.each<[string, KeyPress, number, RowAction | null]>([
    [
      "Down stops at the last row",
      { key: "ArrowDown" },
      9,
      { kind: "select", index: 9 },
    ],
    [
      "Page Down stops at the last row",
      { key: "PageDown" },
      8,
      { kind: "select", index: 9 },
    ],
    [
      "Up stops at the first row",
      { key: "ArrowUp" },
      0,
      { kind: "select", index: 0 },
    ],
    [
      "Page Up stops at the first row",
      { key: "PageUp" },
      1,
      { kind: "select", index: 0 },
    ],
    [
      "Down with nothing selected takes the first row",
      { key: "ArrowDown" },
      -1,
      { kind: "select", index: 0 },
    ],
    [
      "Up with nothing selected takes the first row",
      { key: "ArrowUp" },
      -1,
      { kind: "select", index: 0 },
    ],
    ["Enter with nothing selected does nothing", { key: "Enter" }, -1, null],
    ["Delete with nothing selected does nothing", { key: "Delete" }, -1, null],
    [
      "the menu key with nothing selected does nothing",
      { key: "ContextMenu" },
      -1,
      null,
    ],
    [
      "Backspace with nothing selected still goes back",
      { key: "Backspace" },
      -1,
      { kind: "back" },
    ],
  ])("%s", (_, press, selected, action) => {
    expect(rowKeyAction(press, { ...ctx, selected })).toEqual(action);
  });

  it("moves nothing in an empty list, but still goes back", () => {
    const empty = { count: 0, selected: -1, page: 3 };
    expect(rowKeyAction({ key: "ArrowDown" }, empty)).toBeNull();
    expect(rowKeyAction({ key: "End" }, empty)).toBeNull();
    expect(rowKeyAction({ key: "Backspace" }, empty)).toEqual({ kind: "back" });
  });
});

describe("typeAhead", () => {
  const names = ["docs", "Downloads", "data", "music", "Movies", "notes.md"];
  const nameAt = (i: number) => names[i];
  // Types `keys` one after another, `gap` ms apart, from the row `selected`.
  const type = (keys: string, selected: number, gap = 100) => {
    let state = NO_TYPING;
    let index = selected;
    const seen: number[] = [];
    [...keys].forEach((key, k) => {
      const found = typeAhead(
        state,
        key,
        1000 + k * gap,
        names.length,
        nameAt,
        index,
      );
      state = found.state;
      if (found.index >= 0) index = found.index;
      seen.push(found.index);
    });
    return seen;
  };

  it.each<[string, string, number, number[]]>([
    ["a letter takes the first name after the selection", "m", -1, [3]],
    ["case does not matter", "M", -1, [3]],
    [
      "the same letter again visits every name with it, and wraps",
      "dddd",
      -1,
      [0, 1, 2, 0],
    ],
    ["a longer prefix stays on a row that still matches", "do", -1, [0, 0]],
    ["and moves on to one that does", "dow", -1, [0, 0, 1]],
    ["the search starts after the selected row", "d", 1, [2]],
    ["and wraps round to the top", "n", 5, [5]],
    ["a prefix no name has finds nothing", "x", 2, [-1]],
    ["a name with a dot", "notes.", -1, [5, 5, 5, 5, 5, 5]],
  ])("%s", (_, keys, selected, expected) => {
    expect(type(keys, selected)).toEqual(expected);
  });

  it("starts a new prefix after a pause", () => {
    // "m", a pause, then "o": a new search for "o", not "mo".
    expect(type("mo", -1, TYPE_AHEAD_PAUSE_MS + 1)).toEqual([3, -1]);
    expect(type("mo", -1, TYPE_AHEAD_PAUSE_MS)).toEqual([3, 4]);
  });

  it("finds nothing in an empty list", () => {
    expect(typeAhead(NO_TYPING, "a", 0, 0, nameAt, -1).index).toBe(-1);
  });
});

describe("childOnTheWay", () => {
  it.each<[string | null, string | null, string | null]>([
    ["/a", "/a/b", "/a/b"],
    ["/a", "/a/b/c/d", "/a/b"],
    ["/", "/usr/lib", "/usr"],
    ["/mnt/fixture", "/mnt/fixture/with spaces", "/mnt/fixture/with spaces"],
    // Not below: a sibling sharing a prefix, the folder itself, another tree, nothing.
    ["/a", "/ab/c", null],
    ["/a", "/a", null],
    ["/a/b", "/a", null],
    [null, "/a", null],
    ["/a", null, null],
    // A backslash is part of a name on "/" paths, a separator after a drive letter.
    ["/a", "/a/b\\c/d", "/a/b\\c"],
    ["C:\\", "C:\\Users\\demo", "C:\\Users"],
    ["C:\\Users", "C:\\Users\\demo\\Music", "C:\\Users\\demo"],
  ])("from %s up to %s", (folder, from, expected) => {
    expect(childOnTheWay(folder, from)).toBe(expected);
  });
});

describe("offsetToShow", () => {
  // Rows of 10 under a header of 5, in a view 45 tall: rows 0 to 3 fit at the top.
  it.each<[string, number, number, number | null]>([
    ["a row in view stays", 2, 0, null],
    ["the last row that fits stays", 3, 0, null],
    ["a row below the view is brought up to its bottom", 4, 0, 10],
    ["a row far below too", 20, 0, 170],
    ["a row above the view is brought down to its top", 1, 30, 10],
    ["a row half under the header is shown whole", 3, 31, 30],
  ])("%s", (_, index, scrollTop, expected) => {
    expect(offsetToShow(index, 10, 5, scrollTop, 45)).toBe(expected);
  });

  it("moves only upwards while the view has no height", () => {
    expect(offsetToShow(50, 10, 5, 0, 0)).toBeNull();
    expect(offsetToShow(1, 10, 5, 30, 0)).toBe(10);
  });
});
