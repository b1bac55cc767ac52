import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PlatformContext } from "@/components/platform";
import { i18n } from "@/lib/i18n";
import type { FolderEntry } from "@/lib/types";
import { entry, folder } from "@/testing/fixtures";
import { fakeEntryActions } from "@/testing/entry-actions";
import { FolderTable, type FolderTableProps } from "./folder-table";
import { useSelection } from "./use-selection";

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
    actions: fakeEntryActions(),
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

  it("says an unreadable folder could not be read, with the system's reason", () => {
    render(
      <FolderTable
        entries={[]}
        unreadableReason="Permission denied"
        actions={fakeEntryActions()}
      />,
    );
    expect(
      screen.getByText("This folder could not be read"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("The system said: Permission denied"),
    ).toBeInTheDocument();
    expect(screen.queryByText("This folder is empty")).toBeNull();
  });

  it("marks a folder not yet walked instead of showing 0 B", () => {
    renderTable([
      folder("waiting", { isNotScanned: true }),
      folder("walked", { size: 0 }),
    ]);
    expect(
      within(rowOf("waiting")).getAllByRole("gridcell")[1],
    ).toHaveTextContent(/^not yet scanned$/);
    expect(
      within(rowOf("walked")).getAllByRole("gridcell")[1],
    ).toHaveTextContent(/^0 B$/);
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
      "12,345",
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
    const fill = rowOf("x").querySelector(
      "[data-slot=share-bar]",
    )!.firstElementChild;
    expect(fill).toHaveClass(colour);
  });

  it("enters a folder on click, only selects a protected one or a file", async () => {
    const user = userEvent.setup();
    const { navigate: onNavigate, openFile: onOpenFile } =
      renderTable().actions;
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
    const { openFile: onOpenFile, navigate: onNavigate } =
      renderTable().actions;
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
    ["Documents", "Open", (p) => p.actions.navigate, "/Documents"],
    ["notes.txt", "Open", (p) => p.actions.openFile, "/notes.txt"],
    ["notes.txt", "Show in Finder", (p) => p.actions.reveal, "/notes.txt"],
    ["notes.txt", "Copy Path", (p) => p.actions.copyPath, "/notes.txt"],
    ["notes.txt", "Move to Trash", (p) => p.actions.trash, small],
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
    const { copyPath: onCopyPath } = renderTable().actions;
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

describe("by keyboard and by screen reader", () => {
  function renderKeyed(
    entries: FolderEntry[] = [small, docs, big, lib],
    over: Partial<FolderTableProps> = {},
  ) {
    const props: FolderTableProps = {
      entries,
      folderPath: "/",
      label: "Contents of Macintosh HD",
      actions: fakeEntryActions(),
      onBack: vi.fn(),
      onForward: vi.fn(),
      ...over,
    };
    const view = render(<FolderTable {...props} />);
    const rerender = (next: Partial<FolderTableProps>) =>
      view.rerender(<FolderTable {...props} {...next} />);
    return { props, rerender };
  }
  const grid = () => screen.getByRole("grid", { name: /^Contents of/ });
  const selected = () =>
    screen
      .getAllByRole("row")
      .filter((r) => r.getAttribute("aria-selected") === "true")
      .map((r) => r.querySelector("bdi")?.textContent);
  // Focuses the grid and presses `keys` there.
  const press = async (keys: string) => {
    const user = userEvent.setup();
    grid().focus();
    await user.keyboard(keys);
    return user;
  };

  it("is a labelled grid whose selected row is its active descendant", async () => {
    renderKeyed();
    expect(grid()).toHaveAttribute("tabindex", "0");
    expect(grid()).toHaveAttribute("aria-rowcount", "5");
    expect(grid()).not.toHaveAttribute("aria-activedescendant");
    await press("{ArrowDown}{ArrowDown}");
    expect(selected()).toEqual(["Library"]);
    const active = grid().getAttribute("aria-activedescendant")!;
    expect(document.getElementById(active)).toBe(rowOf("Library"));
    expect(grid()).toHaveFocus();
  });

  it("steps through the history with Backspace, Alt+Left and Alt+Right", async () => {
    const { props } = renderKeyed();
    await press("{Backspace}");
    await press("{Alt>}{ArrowLeft}{/Alt}");
    await press("{Alt>}{ArrowRight}{/Alt}");
    expect(props.onBack).toHaveBeenCalledTimes(2);
    expect(props.onForward).toHaveBeenCalledTimes(1);
    // Alt+Left is a step back, never a move of the selection.
    expect(selected()).toEqual([]);
  });

  it("enters the selected folder with Enter and opens a file", async () => {
    const { props } = renderKeyed();
    await press("{ArrowDown}{Enter}");
    expect(props.actions.navigate).toHaveBeenCalledWith("/Documents");
    await press("{End}{Enter}");
    expect(props.actions.openFile).toHaveBeenCalledWith("/notes.txt");
  });

  it("asks to trash the selected entry with Delete, and only when one is selected", async () => {
    const { props } = renderKeyed();
    await press("{Delete}");
    expect(props.actions.trash).not.toHaveBeenCalled();
    await press("{ArrowDown}{ArrowDown}{ArrowDown}{Delete}");
    expect(props.actions.trash).toHaveBeenCalledWith(big);
  });

  it("never trashes from the keyboard where the rows are not on this computer", async () => {
    const { props } = renderKeyed([small], { diskActions: false });
    await press("{ArrowDown}{Delete}");
    expect(props.actions.trash).not.toHaveBeenCalled();
  });

  it.each([
    ["Shift+F10", "{Shift>}{F10}{/Shift}"],
    ["the context-menu key", "{ContextMenu}"],
  ])("opens the selected row's menu with %s", async (_, keys) => {
    const { props } = renderKeyed();
    await press(`{ArrowDown}{ArrowDown}{ArrowDown}${keys}`);
    expect(menuItems()).toEqual([
      "Open",
      "Show in Finder",
      "Copy Path",
      "Move to Trash",
    ]);
    await userEvent.click(
      screen.getByRole("menuitem", { name: "Move to Trash" }),
    );
    expect(props.actions.trash).toHaveBeenCalledWith(big);
  });

  it("opens no menu without a selected row", async () => {
    renderKeyed();
    await press("{Shift>}{F10}{/Shift}");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("jumps to a name by its first letters", async () => {
    const entries = [
      entry({ name: "data.bin", size: 4 }),
      entry({ name: "Docs.txt", size: 3 }),
      entry({ name: "movie.mov", size: 2 }),
      entry({ name: "music.mp3", size: 1 }),
    ];
    renderKeyed(entries);
    await press("mu");
    expect(selected()).toEqual(["music.mp3"]);
    await press("{Home}");
    await press("d");
    expect(selected()).toEqual(["Docs.txt"]);
  });

  it("sorts from a header cell with Enter and with Space", async () => {
    renderKeyed();
    const user = userEvent.setup();
    const name = within(header("Name")).getByRole("button");
    name.focus();
    await user.keyboard("{Enter}");
    expect(header("Name")).toHaveAttribute("aria-sort", "ascending");
    await user.keyboard(" ");
    expect(header("Name")).toHaveAttribute("aria-sort", "descending");
  });

  it("selects the folder just left when its parent is shown again", () => {
    const inside = [entry({ name: "a.txt", path: "/Documents/Work/a.txt" })];
    const { rerender } = renderKeyed(inside, {
      folderPath: "/Documents/Work",
    });
    expect(selected()).toEqual([]);
    rerender({ entries: [small, docs, big, lib], folderPath: "/" });
    expect(selected()).toEqual(["Documents"]);
  });

  it("keeps one focused element with its keys in an empty folder", async () => {
    const { props, rerender } = renderKeyed([small]);
    grid().focus();
    rerender({ entries: [], folderPath: "/empty" });
    const box = screen.getByRole("group", { name: "Contents of Macintosh HD" });
    expect(box).toHaveFocus();
    expect(box).toHaveTextContent("This folder is empty");
    await userEvent.keyboard("{Backspace}");
    expect(props.onBack).toHaveBeenCalledOnce();
  });

  it("hides the share bar beside its percentage and isolates names", () => {
    const rlo = "evil\u202Etxt.exe";
    renderKeyed([entry({ name: rlo, pctParent: 40 })]);
    const row = rowOf(rlo);
    expect(within(row).queryByRole("progressbar")).toBeNull();
    expect(row.querySelector("[data-slot=share-bar]")).toHaveAttribute(
      "aria-hidden",
      "true",
    );
    expect(row.querySelector("bdi")).toHaveTextContent(rlo);
  });

  it("keeps hidden spare rows after a short folder, which the next folder fills", () => {
    const { rerender } = renderKeyed([small]);
    expect(screen.getAllByRole("row")).toHaveLength(2);
    const spare = document.querySelectorAll("tbody tr")[1] as HTMLElement;
    expect(spare.hidden).toBe(true);
    expect(spare).not.toHaveAttribute("data-row");

    rerender({ entries: [docs, big, small], folderPath: "/other" });
    expect(rowOf("movie.mov")).toBe(spare);
    expect(spare.hidden).toBe(false);
    expect(screen.getAllByRole("row")).toHaveLength(4);
  });

  it("shows a cut name whole on hover, and only a cut one", async () => {
    const { rerender } = renderKeyed([small]);
    const cell = rowOf("notes.txt").querySelector("bdi")!.closest("td")!;
    const title = (row: HTMLElement) =>
      row.querySelector("[title]")?.getAttribute("title") ?? null;
    const user = userEvent.setup();
    await user.hover(cell);
    expect(title(rowOf("notes.txt"))).toBeNull();
    await user.unhover(cell);
    // jsdom lays nothing out: the name is made wider than its box by hand.
    Object.defineProperty(cell, "scrollWidth", { value: 300 });
    Object.defineProperty(cell, "clientWidth", { value: 120 });
    await user.hover(cell);
    expect(title(rowOf("notes.txt"))).toBe("notes.txt");

    // The same row drawn for the entry of another folder keeps no title of the name before.
    rerender({
      entries: [entry({ name: "other.txt", size: 1000 })],
      folderPath: "/other",
    });
    expect(rowOf("other.txt").querySelector("bdi")!.closest("td")).toBe(cell);
    expect(title(rowOf("other.txt"))).toBeNull();
  });
});

describe("FolderTable selection", () => {
  // The table with a selection of its own, as the folder view gives it one.
  function Selecting(props: FolderTableProps) {
    const selection = useSelection("/f", props.entries);
    return (
      <>
        <FolderTable {...props} selection={selection} />
        <output data-testid="chosen">
          {selection.entries.map((e) => e.name).join(",")}
        </output>
      </>
    );
  }
  const chosen = () => screen.getByTestId("chosen").textContent;

  function renderSelecting() {
    const props: FolderTableProps = {
      entries: [small, docs, big, lib],
      actions: fakeEntryActions(),
      onDeleteMany: vi.fn(),
    };
    render(<Selecting {...props} />);
    return props;
  }

  it("adds with Ctrl/Cmd+click, spans with Shift+click, in the order shown, entering nothing", async () => {
    const user = userEvent.setup();
    const props = renderSelecting();
    // Shown folders first, by size: Documents, Library, movie.mov, notes.txt.
    await user.click(rowOf("movie.mov"));
    expect(chosen()).toBe("movie.mov");
    await user.keyboard("[ShiftLeft>]");
    await user.click(rowOf("Library"));
    await user.keyboard("[/ShiftLeft]");
    expect(chosen()).toBe("movie.mov,Library");
    await user.keyboard("[MetaLeft>]");
    await user.click(rowOf("Documents"));
    await user.click(rowOf("Library"));
    await user.keyboard("[/MetaLeft]");
    expect(chosen()).toBe("Documents,movie.mov");
    expect(props.actions.navigate).not.toHaveBeenCalled();

    // Delete and the row menu act on the whole selection.
    fireEvent.keyDown(document.querySelector("[data-slot=folder-table]")!, {
      key: "Delete",
    });
    expect(props.onDeleteMany).toHaveBeenLastCalledWith([docs, big]);
    await user.pointer({ keys: "[MouseRight]", target: rowOf("notes.txt") });
    await user.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    expect(props.actions.trash).toHaveBeenCalledWith(small);

    // A plain click starts over.
    await user.click(rowOf("notes.txt"));
    expect(chosen()).toBe("notes.txt");
  });
});
