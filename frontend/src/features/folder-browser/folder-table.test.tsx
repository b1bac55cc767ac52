import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PlatformContext } from "@/components/platform";
import { i18n } from "@/lib/i18n";
import type { FolderEntry } from "@/lib/types";
import { entry, folder } from "@/testing/fixtures";
import { FolderTable, type FolderTableProps } from "./folder-table";

const docs = folder("Documents", {
  size: 6000,
  pctParent: 60,
  itemCount: 12345,
});
const lib = folder("Library", {
  isRestricted: true,
  modTime: "0001-01-01T00:00:00Z",
});
const big = entry({ name: "movie.mov", size: 3000, pctParent: 30 });
const small = entry({ name: "notes.txt", size: 1000, pctParent: 10 });

function renderTable(
  entries: FolderEntry[] = [small, docs, big, lib],
  platform = "darwin",
) {
  const props: FolderTableProps = {
    entries,
    onNavigate: vi.fn(),
    onOpenFile: vi.fn(),
    onOpenInFinder: vi.fn(),
    onCopyPath: vi.fn(),
    onDelete: vi.fn(),
  };
  render(
    <PlatformContext value={platform}>
      <FolderTable {...props} />
    </PlatformContext>,
  );
  return props;
}

const rowNames = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((r) => within(r).getAllByRole("gridcell")[0].textContent);
const rowOf = (name: string) => screen.getByText(name).closest("tr")!;
const header = (name: string) => screen.getByRole("columnheader", { name });
const menuItems = () =>
  screen.getAllByRole("menuitem").map((m) => m.textContent);

afterEach(() => {
  vi.useRealTimers();
});

describe("FolderTable", () => {
  it("shows only the empty text without entries", () => {
    renderTable([]);
    expect(screen.getByText("This folder is empty")).toBeInTheDocument();
    expect(screen.queryByRole("grid")).toBeNull();
  });

  it("sorts by size, largest first, folders above files", () => {
    renderTable();
    expect(rowNames()).toEqual([
      "Documents",
      "LibraryProtected — grant Full Disk Access to scan",
      "movie.mov",
      "notes.txt",
    ]);
    expect(header("Size")).toHaveAttribute("aria-sort", "descending");
  });

  it("changes the sort by header clicks", async () => {
    const user = userEvent.setup();
    renderTable([small, big, folder("b"), folder("a")]);
    await user.click(header("Name"));
    expect(header("Name")).toHaveAttribute("aria-sort", "ascending");
    expect(rowNames()).toEqual(["a", "b", "movie.mov", "notes.txt"]);
    await user.click(header("Name"));
    expect(rowNames()).toEqual(["b", "a", "notes.txt", "movie.mov"]);
    await user.click(header("Items"));
    expect(header("Items")).toHaveAttribute("aria-sort", "descending");
    await user.click(header("Size"));
    expect(header("Size")).toHaveAttribute("aria-sort", "descending");
    await user.click(header("Size"));
    expect(header("Size")).toHaveAttribute("aria-sort", "ascending");
    expect(rowNames()).toEqual(["b", "a", "notes.txt", "movie.mov"]);
  });

  it("draws the sort indicators", async () => {
    const user = userEvent.setup();
    renderTable();
    const icon = (name: string) => header(name).querySelector("[data-icon]")!;
    expect(icon("Size")).toHaveAttribute("data-icon", "arrow-down");
    expect(icon("Name")).toHaveAttribute("data-icon", "arrow-up-down");
    expect(icon("Name")).toHaveClass("opacity-40");
    await user.click(header("Name"));
    expect(icon("Name")).toHaveAttribute("data-icon", "arrow-up");
  });

  it("fills the cells of a row", () => {
    renderTable();
    const cells = within(rowOf("Documents"))
      .getAllByRole("gridcell")
      .map((c) => c.textContent);
    expect(cells).toEqual([
      "Documents",
      "5.9 KB",
      "60.0%",
      "12345",
      "Jan 5, 2024",
    ]);
    expect(
      within(rowOf("notes.txt")).getAllByRole("gridcell")[3].textContent,
    ).toBe("");
    expect(
      rowOf("Library").querySelector("[data-icon=folder-lock]"),
    ).not.toBeNull();
    expect(
      rowOf("Documents").querySelector("[data-icon=folder]"),
    ).not.toBeNull();
    expect(rowOf("notes.txt").querySelector("[data-icon=file]")).not.toBeNull();
  });

  it.each([
    [50.1, "bg-red-400"],
    [50, "bg-yellow-400"],
    [20.1, "bg-yellow-400"],
    [20, "bg-blue-400"],
  ])("colours a share of %d%% with %s", (pctParent, colour) => {
    renderTable([entry({ name: "x", pctParent })]);
    const fill = within(rowOf("x")).getByRole("progressbar", {
      hidden: true,
    }).firstElementChild;
    expect(fill).toHaveClass(colour);
  });

  it("enters a folder on click, only selects a protected one or a file", async () => {
    const user = userEvent.setup();
    const { onNavigate, onOpenFile } = renderTable();
    await user.click(rowOf("Library"));
    expect(rowOf("Library")).toHaveAttribute("data-state", "selected");
    await user.click(rowOf("notes.txt"));
    expect(rowOf("notes.txt")).toHaveAttribute("data-state", "selected");
    expect(rowOf("Library")).not.toHaveAttribute("data-state");
    expect(onNavigate).not.toHaveBeenCalled();
    expect(onOpenFile).not.toHaveBeenCalled();
    await user.click(rowOf("Documents"));
    expect(onNavigate).toHaveBeenCalledWith("/Documents");
  });

  it("opens a file on double click, not a folder", async () => {
    const user = userEvent.setup();
    const { onOpenFile, onNavigate } = renderTable();
    await user.dblClick(rowOf("notes.txt"));
    expect(onOpenFile).toHaveBeenCalledWith("/notes.txt");
    await user.dblClick(rowOf("Documents"));
    expect(onOpenFile).toHaveBeenCalledTimes(1);
    expect(onNavigate).toHaveBeenCalledTimes(2); // its two clicks
  });
});

describe("the row menu", () => {
  const rightClick = (name: string) =>
    userEvent.setup().pointer({ keys: "[MouseRight]", target: rowOf(name) });

  it("opens on a right click without changing the selection", async () => {
    renderTable();
    await rightClick("notes.txt");
    expect(menuItems()).toEqual([
      "Open",
      "Show in Finder",
      "Copy Path",
      "Move to Trash",
    ]);
    expect(screen.getByRole("separator")).toBeInTheDocument();
    expect(rowOf("notes.txt")).not.toHaveAttribute("data-state");
  });

  it("leaves Open out for a protected folder", async () => {
    renderTable();
    await rightClick("Library");
    expect(menuItems()).toEqual([
      "Show in Finder",
      "Copy Path",
      "Move to Trash",
    ]);
  });

  it.each<[string, string, (p: FolderTableProps) => unknown, unknown]>([
    ["Documents", "Open", (p) => p.onNavigate, "/Documents"],
    ["notes.txt", "Open", (p) => p.onOpenFile, "/notes.txt"],
    ["notes.txt", "Show in Finder", (p) => p.onOpenInFinder, "/notes.txt"],
    ["notes.txt", "Copy Path", (p) => p.onCopyPath, "/notes.txt"],
    ["notes.txt", "Move to Trash", (p) => p.onDelete, small],
  ])(
    "on %s, %s calls its handler and closes",
    async (row, item, handler, arg) => {
      const user = userEvent.setup();
      const props = renderTable();
      await rightClick(row);
      await user.click(screen.getByRole("menuitem", { name: item }));
      expect(handler(props)).toHaveBeenCalledWith(arg);
      expect(screen.queryByRole("menu")).toBeNull();
      expect(rowOf(row)).not.toHaveAttribute("data-state"); // Open does not select
    },
  );

  it("moves with the arrow keys, chooses with Enter and closes on Escape", async () => {
    const user = userEvent.setup();
    const { onCopyPath } = renderTable();
    await rightClick("notes.txt");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    await rightClick("notes.txt");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{Enter}");
    expect(onCopyPath).toHaveBeenCalledWith("/notes.txt");
  });

  it("draws Move to Trash in the destructive colour, also when highlighted", async () => {
    renderTable();
    await rightClick("notes.txt");
    expect(screen.getByRole("menuitem", { name: "Move to Trash" })).toHaveClass(
      "text-destructive",
      "data-[highlighted]:text-destructive",
    );
  });

  it.each(["touch", "pen"])(
    "opens after a 700 ms press with %s",
    (pointerType) => {
      vi.useFakeTimers();
      renderTable();
      const row = rowOf("movie.mov");
      fireEvent.pointerDown(row, { pointerType, clientX: 10, clientY: 10 });
      act(() => vi.advanceTimersByTime(699));
      expect(screen.queryByRole("menu")).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(menuItems()).toEqual([
        "Open",
        "Show in Finder",
        "Copy Path",
        "Move to Trash",
      ]);
    },
  );

  it.each<[string, (row: HTMLElement) => void]>([
    [
      "a press that moves",
      (row) => fireEvent.pointerMove(row, { pointerType: "touch" }),
    ],
    [
      "a press let go early",
      (row) => fireEvent.pointerUp(row, { pointerType: "touch" }),
    ],
  ])("does not open on %s", (_, interrupt) => {
    vi.useFakeTimers();
    renderTable();
    const row = rowOf("movie.mov");
    fireEvent.pointerDown(row, { pointerType: "touch" });
    act(() => vi.advanceTimersByTime(300));
    interrupt(row);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("does not open on a long mouse press", () => {
    vi.useFakeTimers();
    renderTable();
    fireEvent.pointerDown(rowOf("movie.mov"), { pointerType: "mouse" });
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    ["darwin", "Show in Finder", "Move to Trash"],
    ["linux", "Show in File Manager", "Move to Trash"],
    ["windows", "Show in Explorer", "Move to Recycle Bin"],
    ["freebsd", "Show in Finder", "Move to Trash"],
  ])("is labelled for %s", async (platform, reveal, trash) => {
    renderTable([small], platform);
    await rightClick("notes.txt");
    expect(menuItems()).toEqual(["Open", reveal, "Copy Path", trash]);
  });

  it("follows the language", async () => {
    await i18n.changeLanguage("ro");
    renderTable([small], "windows");
    await rightClick("notes.txt");
    expect(menuItems()).toEqual([
      "Deschide",
      "Arată în Explorer",
      "Copiază calea",
      "Mută în Coșul de reciclare",
    ]);
  });

  it("marks a folder that could not be read in its name cell", () => {
    renderTable([docs, folder("private", { isUnreadable: true })]);
    expect(
      within(rowOf("private")).getByRole("img", { name: "could not be read" }),
    ).toBeInTheDocument();
    expect(within(rowOf("Documents")).queryByRole("img")).toBeNull();
  });
});
