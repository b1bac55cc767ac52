import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FolderEntry } from "@/lib/types";
import { fakeEntryActions } from "@/testing/entry-actions";
import { entry, folder } from "@/testing/fixtures";
import { EntryMenu, useEntryMenu } from "./entry-menu";

const docs = folder("Documents", { path: "/Documents" });
const notes = entry({ name: "notes.txt", path: "/notes.txt" });

// Two rows and a gap between them that is no entry.
function Rows({ rows }: { rows: FolderEntry[] }) {
  const menu = useEntryMenu((event) => {
    const name = (event.target as Element).getAttribute("data-name");
    return rows.find((e) => e.name === name) ?? null;
  });
  return (
    <EntryMenu menu={menu} actions={fakeEntryActions()}>
      <ul>
        {rows.map((e) => (
          <li key={e.path} data-name={e.name}>
            {e.name}
          </li>
        ))}
        <li>gap</li>
      </ul>
    </EntryMenu>
  );
}

const items = () => screen.getAllByRole("menuitem").map((m) => m.textContent);

afterEach(() => {
  vi.useRealTimers();
});

describe("the entry menu", () => {
  it("opens for the entry under a right click, and not off the entries", async () => {
    render(<Rows rows={[docs, notes]} />);
    const user = userEvent.setup();
    await user.pointer({
      keys: "[MouseRight]",
      target: screen.getByText("gap"),
    });
    expect(screen.queryByRole("menu")).toBeNull();
    await user.pointer({
      keys: "[MouseRight]",
      target: screen.getByText("notes.txt"),
    });
    expect(items()).toEqual([
      "Open",
      "Show in Finder",
      "Copy Path",
      "Move to Trash",
    ]);
    expect(
      screen.getByRole("menuitem", { name: "Move to Trash" }),
    ).toHaveAttribute("data-variant", "destructive");
  });

  // A touch press opens the menu after a while without a context-menu event of its own: the
  // entry is taken when the press starts.
  it("opens for the entry under a long touch press", () => {
    vi.useFakeTimers();
    render(<Rows rows={[docs, notes]} />);
    fireEvent.pointerDown(screen.getByText("Documents"), {
      pointerType: "touch",
      button: 0,
    });
    act(() => vi.advanceTimersByTime(1000));
    expect(items()).toContain("Open");
  });
});
