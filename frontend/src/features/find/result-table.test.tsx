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
