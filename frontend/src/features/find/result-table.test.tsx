import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { entry, folder } from "@/testing/fixtures";
import { fakeEntryActions } from "@/testing/entry-actions";
import {
  ResultTable,
  matchedSize,
  sortRows,
  type ResultActions,
} from "./result-table";

const docs = folder("docs", { path: "/docs" });
const report = entry({ name: "report.pdf", path: "/docs/report.pdf" });
const notes = entry({ name: "notes.md", path: "/notes.md" });

function renderResults() {
  const actions: ResultActions = {
    ...fakeEntryActions(),
    showInFolder: vi.fn(),
  };
  render(<ResultTable rows={[docs, report, notes]} actions={actions} />);
  return actions;
}

describe("the results by keyboard", () => {
  it("walks, opens, trashes and opens the menu with the folder table's keys", async () => {
    const actions = renderResults();
    const user = userEvent.setup();
    const grid = screen.getByRole("grid", { name: "Results" });
    grid.focus();
    await user.keyboard("{ArrowDown}{Enter}");
    expect(actions.navigate).toHaveBeenCalledWith("/docs");
    await user.keyboard("n");
    expect(grid).toHaveAttribute("aria-activedescendant", "find-row-2");
    await user.keyboard("{Enter}{Delete}");
    expect(actions.openFile).toHaveBeenCalledWith("/notes.md");
    expect(actions.trash).toHaveBeenCalledWith(notes);
    await user.keyboard("{Shift>}{F10}{/Shift}");
    await user.click(screen.getByRole("menuitem", { name: "Copy Path" }));
    expect(actions.copyPath).toHaveBeenCalledWith("/notes.md");
  });
});

describe("the results' menu", () => {
  // The table's rows always took the entry at the start of a touch press; the found rows did
  // not, and a long press opened an empty menu.
  it("opens for the row under a long touch press", () => {
    vi.useFakeTimers();
    try {
      renderResults();
      fireEvent.pointerDown(screen.getByText("report.pdf"), {
        pointerType: "touch",
        button: 0,
      });
      act(() => vi.advanceTimersByTime(1000));
      expect(screen.getAllByRole("menuitem").map((m) => m.textContent)).toEqual(
        [
          "Open",
          "Show in folder",
          "Show in Finder",
          "Copy Path",
          "Move to Trash",
        ],
      );
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("many results", () => {
  it("draws only the rows in view; every row stays reachable", async () => {
    const many = Array.from({ length: 10_000 }, (_, i) =>
      entry({ name: `f${i}.dat`, path: `/many/f${i}.dat` }),
    );
    const actions: ResultActions = {
      ...fakeEntryActions(),
      showInFolder: vi.fn(),
    };
    render(
      <div style={{ height: 600, overflow: "auto" }}>
        <ResultTable rows={many} actions={actions} />
      </div>,
    );
    const grid = screen.getByRole("grid", { name: "Results" });
    expect(grid).toHaveAttribute("aria-rowcount", "10001");
    const drawn = () => grid.querySelectorAll("tbody tr[data-row]").length;
    expect(drawn()).toBeGreaterThan(0);
    expect(drawn()).toBeLessThan(100);

    grid.focus();
    await userEvent.setup().keyboard("{End}{Enter}");
    expect(actions.openFile).toHaveBeenCalledWith("/many/f9999.dat");
    // jsdom scrolls nothing: the browser tests see the last row come into view.
    expect(drawn()).toBeLessThan(100);
  });
});

describe("ordering the rows", () => {
  const rows = [
    entry({ name: "b10.txt", path: "/z/b10.txt", size: 30, pctParent: 3 }),
    entry({ name: "B2.txt", path: "/a/B2.txt", size: 10, pctParent: 1 }),
    entry({ name: "ă.txt", path: "/m/ă.txt", size: 20, pctParent: 2 }),
  ];
  const names = (sorted: { name: string }[]) => sorted.map((e) => e.name);

  it.each([
    [null, ["b10.txt", "B2.txt", "ă.txt"]], // as found
    [{ key: "name", direction: "asc" }, ["ă.txt", "B2.txt", "b10.txt"]],
    [{ key: "name", direction: "desc" }, ["b10.txt", "B2.txt", "ă.txt"]],
    [{ key: "where", direction: "asc" }, ["B2.txt", "ă.txt", "b10.txt"]],
    [{ key: "size", direction: "desc" }, ["b10.txt", "ă.txt", "B2.txt"]],
    [{ key: "share", direction: "asc" }, ["B2.txt", "ă.txt", "b10.txt"]],
  ] as const)("by %j", (sort, order) => {
    expect(names(sortRows(rows, sort))).toEqual(order);
  });

  it("sorts by each header, largest first for sizes, and says which way", async () => {
    const user = userEvent.setup();
    render(<ResultTable rows={rows} actions={{} as ResultActions} />);
    const shown = () =>
      screen
        .getAllByRole("row")
        .slice(1)
        .map((r) => r.querySelector("td span.truncate")?.textContent);
    const header = (name: string) =>
      screen.getByRole("columnheader", { name: new RegExp(`^${name}`) });
    await user.click(within(header("Size")).getByRole("button"));
    expect(shown()).toEqual(["b10.txt", "ă.txt", "B2.txt"]);
    expect(header("Size")).toHaveAttribute("aria-sort", "descending");
    await user.click(within(header("Size")).getByRole("button"));
    expect(shown()).toEqual(["B2.txt", "ă.txt", "b10.txt"]);
    expect(header("Size")).toHaveAttribute("aria-sort", "ascending");
    await user.click(within(header("Name")).getByRole("button"));
    expect(shown()).toEqual(["ă.txt", "B2.txt", "b10.txt"]);
    expect(header("Size")).not.toHaveAttribute("aria-sort");
    await user.click(within(header("Folder")).getByRole("button"));
    expect(shown()).toEqual(["B2.txt", "ă.txt", "b10.txt"]);
    await user.click(within(header("Of the volume")).getByRole("button"));
    expect(shown()).toEqual(["b10.txt", "ă.txt", "B2.txt"]);
  });
});

describe("the size of the matches", () => {
  it.each([
    [
      "files apart",
      [
        ["/a/x", 5, false],
        ["/b/y", 7, false],
      ],
      12,
    ],
    // A match inside a matched folder is in that folder's size already.
    [
      "a file in a matched folder",
      [
        ["/docs", 100, true],
        ["/docs/a/x", 40, false],
      ],
      100,
    ],
    [
      "a folder that only shares a prefix",
      [
        ["/doc", 10, true],
        ["/docs/x", 4, false],
      ],
      14,
    ],
    [
      "the top folder",
      [
        ["/", 500, true],
        ["/x", 20, false],
      ],
      500,
    ],
  ] as const)("%s", (_, found, size) => {
    const rows = found.map(([path, bytes, isDir]) =>
      entry({ name: path.split("/").pop() || "/", path, size: bytes, isDir }),
    );
    expect(matchedSize(rows)).toBe(size);
  });
});
