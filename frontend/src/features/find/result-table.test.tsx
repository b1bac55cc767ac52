import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { entry, folder } from "@/testing/fixtures";
import { ResultTable, type ResultActions } from "./result-table";

const docs = folder("docs", { path: "/docs" });
const report = entry({ name: "report.pdf", path: "/docs/report.pdf" });
const notes = entry({ name: "notes.md", path: "/notes.md" });

function renderResults() {
  const actions: ResultActions = {
    onNavigate: vi.fn(),
    onOpenFile: vi.fn(),
    onOpenInFinder: vi.fn(),
    onCopyPath: vi.fn(),
    onDelete: vi.fn(),
    onShowInFolder: vi.fn(),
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
    expect(actions.onNavigate).toHaveBeenCalledWith("/docs");
    await user.keyboard("n");
    expect(grid).toHaveAttribute("aria-activedescendant", "find-row-2");
    await user.keyboard("{Enter}{Delete}");
    expect(actions.onOpenFile).toHaveBeenCalledWith("/notes.md");
    expect(actions.onDelete).toHaveBeenCalledWith(notes);
    await user.keyboard("{Shift>}{F10}{/Shift}");
    await user.click(screen.getByRole("menuitem", { name: "Copy Path" }));
    expect(actions.onCopyPath).toHaveBeenCalledWith("/notes.md");
  });
});

describe("many results", () => {
  it("draws only the rows in view; every row stays reachable", async () => {
    const many = Array.from({ length: 10_000 }, (_, i) =>
      entry({ name: `f${i}.dat`, path: `/many/f${i}.dat` }),
    );
    const actions: ResultActions = {
      onNavigate: vi.fn(),
      onOpenFile: vi.fn(),
      onOpenInFinder: vi.fn(),
      onCopyPath: vi.fn(),
      onDelete: vi.fn(),
      onShowInFolder: vi.fn(),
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
    expect(actions.onOpenFile).toHaveBeenCalledWith("/many/f9999.dat");
    // jsdom scrolls nothing: the browser tests see the last row come into view.
    expect(drawn()).toBeLessThan(100);
  });
});
