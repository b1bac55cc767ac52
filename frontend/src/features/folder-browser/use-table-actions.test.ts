import { renderHook } from "@testing-library/react";
import type * as React from "react";
import { describe, expect, it, vi } from "vitest";
import type { EntryMenuState } from "@/components/entry-menu";
import { fakeEntryActions } from "@/testing/entry-actions";
import { entry, folder } from "@/testing/fixtures";
import type { FolderEntry } from "@/lib/types";
import type { Selection } from "./use-selection";
import { useTableActions } from "./use-table-actions";

const ROWS = [
  folder("docs"),
  folder("locked", { isRestricted: true }),
  entry({ name: "gone.txt", isGone: true }),
  entry({ name: "a.txt" }),
  entry({ name: "b.txt" }),
];

/** A selection of `picked` rows; only what the actions read of it. */
const selectionOf = (picked: FolderEntry[]) =>
  ({
    paths: new Set(picked.map((e) => e.path)),
    entries: picked,
    select: vi.fn(),
  }) as unknown as Selection;

function renderActions(
  at: number,
  over: { selection?: Selection; diskActions?: boolean } = {},
) {
  const actions = fakeEntryActions();
  const onDeleteMany = vi.fn();
  const menu = { openAt: vi.fn() } as unknown as EntryMenuState;
  const body = { current: document.createElement("tbody") };
  const { result } = renderHook(() =>
    useTableActions({
      rows: ROWS,
      actions,
      selection: over.selection,
      onDeleteMany,
      diskActions: over.diskActions ?? true,
      cursor: { index: at, choose: vi.fn() },
      view: {
        show: vi.fn(),
        pageSize: () => 10,
        menuPoint: () => ({ x: 1, y: 2 }),
      },
      menu,
      body,
    }),
  );
  const press = (key: string, mods: Partial<React.KeyboardEvent> = {}) => {
    const target = {};
    result.current.onKeyDown({
      key,
      altKey: false,
      ctrlKey: false,
      metaKey: false,
      shiftKey: false,
      target,
      currentTarget: target,
      timeStamp: 0,
      preventDefault: vi.fn(),
      ...mods,
    } as unknown as React.KeyboardEvent);
  };
  return { result, actions, onDeleteMany, menu, body, press };
}

describe("useTableActions", () => {
  it.each([
    ["a folder is entered", 0, "navigate", "/docs"],
    ["a file is opened", 3, "openFile", "/a.txt"],
  ] as const)("Enter: %s", (_, at, action, path) => {
    const { actions, press } = renderActions(at);
    press("Enter");
    expect(actions[action]).toHaveBeenCalledWith(path);
  });

  it.each([
    ["a folder the user may not enter", 1],
    ["an entry gone since the earlier scan", 2],
  ])("Enter leaves %s where it is", (_, at) => {
    const { actions, press } = renderActions(at);
    press("Enter");
    expect(actions.navigate).not.toHaveBeenCalled();
    expect(actions.openFile).not.toHaveBeenCalled();
  });

  it("the Trash of a row of a selection of several takes them all, of any other row the row", () => {
    const picked = [ROWS[3], ROWS[4]];
    const { result, actions, onDeleteMany } = renderActions(3, {
      selection: selectionOf(picked),
    });
    result.current.menuActions.trash(ROWS[3]);
    expect(onDeleteMany).toHaveBeenCalledWith(picked);
    result.current.menuActions.trash(ROWS[0]);
    expect(actions.trash).toHaveBeenCalledWith(ROWS[0]);
  });

  it("a selection of one row is that row's Trash", () => {
    const { result, actions, onDeleteMany } = renderActions(3, {
      selection: selectionOf([ROWS[3]]),
    });
    result.current.menuActions.trash(ROWS[3]);
    expect(onDeleteMany).not.toHaveBeenCalled();
    expect(actions.trash).toHaveBeenCalledWith(ROWS[3]);
  });

  it("Delete asks for the selected row's Trash, and does nothing for an imported scan", () => {
    const here = renderActions(4);
    here.press("Delete");
    expect(here.actions.trash).toHaveBeenCalledWith(ROWS[4]);
    const imported = renderActions(4, { diskActions: false });
    imported.press("Delete");
    expect(imported.actions.trash).not.toHaveBeenCalled();
  });

  it("the menu key opens the selected row's menu over the rows", () => {
    const { menu, body, press } = renderActions(3);
    press("ContextMenu");
    expect(menu.openAt).toHaveBeenCalledWith(body.current, ROWS[3], {
      x: 1,
      y: 2,
    });
  });
});
