import { act, renderHook } from "@testing-library/react";
import type * as React from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeEntryActions } from "@/testing/entry-actions";
import {
  TILE_FOLDER,
  TILE_PROTECTED_FOLDER,
  type TreemapAnswer,
} from "@/lib/types";
import { TILE_SMALLER, type LaidTile } from "./layout";
import { laidTile } from "./laid-tile-fixture";
import { entryOf, useMapInput } from "./use-map-input";
import { useMapSelection } from "./use-map-selection";

const tile = laidTile;

// /d holds the folder a (left half, with a remainder of its small entries at its foot) and the
// file b.txt (right half).
const TILES: LaidTile[] = [
  tile({
    x1: 50,
    y1: 100,
    kind: TILE_FOLDER,
    tile: 0,
    size: 600,
    header: true,
  }),
  tile({ x0: 50, x1: 100, y1: 100, kind: 0, tile: 1, size: 400 }),
  tile({
    y0: 80,
    x1: 50,
    y1: 100,
    depth: 2,
    kind: TILE_SMALLER,
    tile: 0,
    count: 3,
    parent: 0,
  }),
];
const PATHS = ["/d/a", "/d/b.txt"];
const ANSWER: TreemapAnswer = {
  path: "/d",
  size: 1000,
  kinds: {
    image: 0,
    video: 0,
    audio: 0,
    archive: 0,
    document: 400,
    code: 0,
    application: 0,
    system: 0,
    other: 0,
  },
  tiles: [
    [-1, "a", 600, TILE_FOLDER, 0, 0],
    [-1, "b.txt", 400, 0, 0, 0],
  ],
};

/** The map's input over the fixture, with the point of every mouse event the test's. */
function renderMap(path = "/d") {
  const actions = fakeEntryActions();
  const onBack = vi.fn();
  const onForward = vi.fn();
  let at = { x: 0, y: 0 };
  const box = { current: null };
  const view = renderHook(
    (props: { path: string }) => {
      const selection = useMapSelection(props.path, TILES, PATHS);
      const input = useMapInput({
        answer: ANSWER,
        tiles: TILES,
        paths: PATHS,
        selection,
        pointAt: () => at,
        actions,
        onBack,
        onForward,
        box,
      });
      return { selection, input };
    },
    { initialProps: { path } },
  );
  const mouse = (x: number, y: number) => {
    at = { x, y };
    return {} as React.MouseEvent;
  };
  const key = (k: string, mods: Partial<React.KeyboardEvent> = {}) => {
    const event = {
      key: k,
      altKey: false,
      shiftKey: false,
      ctrlKey: false,
      metaKey: false,
      preventDefault: vi.fn(),
      ...mods,
    } as unknown as React.KeyboardEvent;
    act(() => view.result.current.input.onKeyDown(event));
    return event;
  };
  const selected = () => view.result.current.selection.index;
  return { view, actions, onBack, onForward, mouse, key, selected };
}

describe("useMapInput", () => {
  it.each([
    ["a folder's tile", 20, 20, 0, "/d/a"],
    ["a remainder: its folder", 20, 90, 0, "/d/a"],
    ["a file", 70, 20, 1, null],
  ])(
    "a click on %s selects it and enters only a folder",
    (_, x, y, index, entered) => {
      const { view, actions, mouse, selected } = renderMap();
      act(() => view.result.current.input.onClick(mouse(x, y)));
      expect(selected()).toBe(index);
      if (entered) expect(actions.navigate).toHaveBeenCalledWith(entered);
      else expect(actions.navigate).not.toHaveBeenCalled();
    },
  );

  it("a click outside every tile changes nothing", () => {
    const { view, actions, mouse, selected } = renderMap();
    act(() => view.result.current.input.onClick(mouse(500, 500)));
    expect(selected()).toBe(-1);
    expect(actions.navigate).not.toHaveBeenCalled();
  });

  it("a double click opens a file and leaves a folder to the click", () => {
    const { view, actions, mouse } = renderMap();
    act(() => view.result.current.input.onDoubleClick(mouse(20, 20)));
    expect(actions.openFile).not.toHaveBeenCalled();
    act(() => view.result.current.input.onDoubleClick(mouse(70, 20)));
    expect(actions.openFile).toHaveBeenCalledWith("/d/b.txt");
  });

  it("the arrows move the selection, starting at the largest entry", () => {
    const { key, selected } = renderMap();
    expect(key("ArrowRight").preventDefault).toHaveBeenCalled();
    expect(selected()).toBe(0);
    key("ArrowRight");
    expect(selected()).toBe(1);
    key("ArrowLeft");
    expect(selected()).toBe(0);
  });

  it("Enter enters a selected folder, and is the browser's on a file or nothing", () => {
    const { key, actions } = renderMap();
    expect(key("Enter").preventDefault).not.toHaveBeenCalled();
    key("ArrowRight");
    key("ArrowRight");
    expect(key("Enter").preventDefault).not.toHaveBeenCalled();
    key("ArrowLeft");
    expect(key("Enter").preventDefault).toHaveBeenCalled();
    expect(actions.navigate).toHaveBeenCalledWith("/d/a");
  });

  it("Delete asks to move the selected entry to the Trash, and nothing without one", () => {
    const { key, actions } = renderMap();
    key("Delete");
    expect(actions.trash).not.toHaveBeenCalled();
    key("ArrowRight");
    key("ArrowRight");
    key("Backspace", { metaKey: true });
    expect(actions.trash).toHaveBeenCalledWith(
      expect.objectContaining({
        path: "/d/b.txt",
        name: "b.txt",
        isDir: false,
      }),
    );
  });

  it("Backspace, Alt+Left and Alt+Right step through the history", () => {
    const { key, onBack, onForward, selected } = renderMap();
    key("Backspace");
    key("ArrowLeft", { altKey: true });
    key("ArrowRight", { altKey: true });
    expect(onBack).toHaveBeenCalledTimes(2);
    expect(onForward).toHaveBeenCalledTimes(1);
    expect(selected()).toBe(-1);
  });
});

describe("entryOf", () => {
  it("gives a tile's name, kind and share of the folder", () => {
    expect(entryOf(ANSWER, TILES[0], "/d/a")).toMatchObject({
      name: "a",
      path: "/d/a",
      isDir: true,
      isRestricted: false,
      size: 600,
      pctParent: 60,
    });
    const locked = tile({ kind: TILE_PROTECTED_FOLDER, tile: 0, size: 5 });
    expect(entryOf(null, locked, "/d/a")).toMatchObject({
      name: "",
      isDir: true,
      isRestricted: true,
      pctParent: 0,
    });
  });
});

describe("useMapSelection", () => {
  it("coming back up out of a folder selects the entry on the way; any other move clears", () => {
    const { view, selected } = renderMap("/d/a/deep");
    expect(selected()).toBe(-1);
    view.rerender({ path: "/d" });
    expect(selected()).toBe(0);
    view.rerender({ path: "/e" });
    view.rerender({ path: "/d" });
    expect(selected()).toBe(-1);
  });

  it("a remainder is never the selection, though its path is its folder's", () => {
    const { result } = renderHook(() =>
      useMapSelection("/d", [TILES[2]], PATHS),
    );
    act(() => result.current.select("/d/a"));
    expect(result.current.index).toBe(-1);
    expect(result.current.tile).toBeNull();
  });
});
