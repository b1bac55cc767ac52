import { describe, expect, it } from "vitest";
import type { KeyPress } from "@/components/table-keys";
import { mapKeyAction, type MapKey } from "./map-keys";

describe("the map's keys", () => {
  it.each<[string, KeyPress, MapKey | null]>([
    [
      "Alt+Left steps back",
      { key: "ArrowLeft", altKey: true },
      { kind: "back" },
    ],
    [
      "Alt+Right steps forward",
      { key: "ArrowRight", altKey: true },
      { kind: "forward" },
    ],
    [
      "Alt+Up still moves between tiles",
      { key: "ArrowUp", altKey: true },
      { kind: "move", direction: "up" },
    ],
    ["Left moves", { key: "ArrowLeft" }, { kind: "move", direction: "left" }],
    ["Backspace steps back", { key: "Backspace" }, { kind: "back" }],
    [
      "Cmd+Backspace moves to the Trash",
      { key: "Backspace", metaKey: true },
      { kind: "trash" },
    ],
    ["Delete moves to the Trash", { key: "Delete" }, { kind: "trash" }],
    [
      "Shift+F10 opens the menu",
      { key: "F10", shiftKey: true },
      { kind: "menu" },
    ],
    ["the menu key opens the menu", { key: "ContextMenu" }, { kind: "menu" }],
    ["F10 alone is the browser's", { key: "F10" }, null],
    ["Enter enters", { key: "Enter" }, { kind: "enter" }],
    ["a letter is the browser's", { key: "a" }, null],
  ])("%s", (_, key, action) => {
    expect(mapKeyAction(key)).toEqual(action);
  });
});
