import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { PlatformContext } from "@/components/platform";
import { i18n } from "@/lib/i18n";
import type { FolderContents } from "@/lib/types";
import { FakeBridge } from "@/testing/fake-bridge";
import { entry, folder, listing } from "@/testing/fixtures";
import { FolderView, type FolderViewProps } from "./folder-view";

const users = folder("Users", { path: "/Users", size: 3000 });
const apps = folder("Applications", { path: "/Applications", size: 1000 });
const top = listing("/", [users, apps]);
const demo = folder("demo", { path: "/Users/demo", size: 3000 });
const usersListing = listing("/Users", [demo]);
const photos = folder("Photos", {
  path: "/Users/demo/Photos",
  size: 1.2 * 1024 ** 3,
});
const notes = entry({
  name: "notes.txt",
  path: "/Users/demo/notes.txt",
  size: 2048,
});
const demoListing = listing("/Users/demo", [photos, notes]);
const byPath: Record<string, FolderContents> = {
  "/": top,
  "/Users": usersListing,
  "/Users/demo": demoListing,
  "/Users/demo/Photos": listing("/Users/demo/Photos", []),
};

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge()
    .answer(
      "GetFolderListing",
      (path: unknown) => byPath[path as string] ?? null,
    )
    .install();
});

function renderView(props: Partial<FolderViewProps> = {}, platform = "darwin") {
  const all: FolderViewProps = {
    drivePath: "/",
    initialContents: top,
    scanning: false,
    ...props,
  };
  const ui = (p: FolderViewProps) => (
    <PlatformContext value={platform}>
      <FolderView {...p} />
    </PlatformContext>
  );
  const view = render(ui(all));
  return {
    ...view,
    update: (next: Partial<FolderViewProps>) => {
      Object.assign(all, next);
      view.rerender(ui(all));
    },
  };
}

const crumbs = () =>
  within(screen.getByRole("navigation"))
    .getAllByRole("button")
    .map((b) => b.textContent);
const back = () =>
  document.querySelector<HTMLButtonElement>("[data-slot=back]")!;
const forward = () =>
  document.querySelector<HTMLButtonElement>("[data-slot=forward]")!;
const summary = () => screen.getByText(/folders, .* files —/).textContent;
const rowOf = (name: string) => screen.getByText(name).closest("tr")!;

describe("FolderView faces", () => {
  it("asks for a drive when none is selected", () => {
    renderView({ drivePath: null, initialContents: null });
    expect(
      screen.getByText("Select a drive to view its contents"),
    ).toBeInTheDocument();
  });

  it("shows the loading text for a drive without a listing", () => {
    renderView({ initialContents: null });
    expect(screen.getByText("Loading...")).toBeInTheDocument();
  });

  it("shows an empty table and no bar while the first scan has no listing yet", () => {
    renderView({ initialContents: null, scanning: true });
    expect(screen.getByText("This folder is empty")).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("still sums up a listing whose entries are null", () => {
    renderView({
      initialContents: listing("/", null, {
        folderCount: 0,
        fileCount: 0,
        totalSize: 0,
      }),
    });
    expect(screen.getByText("This folder is empty")).toBeInTheDocument();
    expect(summary()).toBe("0 folders, 0 files — 0 B");
  });
});

describe("FolderView navigation", () => {
  it("takes the first top-folder listing as its starting place", () => {
    renderView();
    expect(crumbs()).toEqual(["Macintosh HD"]);
    expect(back()).toBeDisabled();
    expect(forward()).toBeDisabled();
    expect(summary()).toBe("2 folders, 0 files — 3.9 KB");
    expect(fake.callsTo("GetFolderListing")).toEqual([]);
  });

  it("enters a folder, goes back and forward, loading each place once", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(rowOf("Users"));
    await screen.findByText("demo");
    expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
    await user.click(rowOf("demo"));
    await screen.findByText("notes.txt");
    expect(crumbs()).toEqual(["Macintosh HD", "Users", "demo"]);
    expect(fake.callsTo("GetFolderListing")).toEqual([
      ["/Users"],
      ["/Users/demo"],
    ]);

    await user.click(back());
    await screen.findByText("demo");
    expect(forward()).toBeEnabled();
    await user.click(forward());
    await screen.findByText("notes.txt");
    expect(fake.callsTo("GetFolderListing")).toEqual([
      ["/Users"],
      ["/Users/demo"],
      ["/Users"],
      ["/Users/demo"],
    ]);
  });

  it("goes to a crumb, but not to the crumb of the folder shown", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(rowOf("Users"));
    await user.click(await screen.findByText("demo"));
    await screen.findByText("notes.txt");
    await user.click(screen.getByRole("button", { name: "demo" }));
    expect(fake.callsTo("GetFolderListing")).toHaveLength(2);
    await user.click(screen.getByRole("button", { name: "Macintosh HD" }));
    await screen.findByText("Applications");
    expect(fake.callsTo("GetFolderListing").at(-1)).toEqual(["/"]);
    expect(back()).toBeEnabled();
  });

  it("refreshes from live listings only while at the top folder", async () => {
    const user = userEvent.setup();
    const { update } = renderView({ scanning: true });
    const grown = listing("/", [
      users,
      apps,
      folder("Library", { path: "/Library" }),
    ]);
    update({ initialContents: grown });
    expect(screen.getByText("Library")).toBeInTheDocument();
    await user.click(rowOf("Users"));
    await screen.findByText("demo");
    update({ initialContents: listing("/", [users]) });
    expect(screen.getByText("demo")).toBeInTheDocument();
    expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
  });

  it("loads the folder it is in again when the scan ends", async () => {
    // Entered while the scan had not reached it, the folder's first listing is empty; the
    // finished tree's listing replaces it, without a step of the user's.
    const user = userEvent.setup();
    const { update } = renderView({ scanning: true });
    byPath["/Users"] = { ...listing("/Users", []), isPartial: true };
    try {
      await user.click(rowOf("Users"));
      await waitFor(() => expect(crumbs()).toEqual(["Macintosh HD", "Users"]));
      byPath["/Users"] = usersListing;
      update({ scanning: false, initialContents: top });
      expect(await screen.findByText("demo")).toBeInTheDocument();
      expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
    } finally {
      byPath["/Users"] = usersListing;
    }
  });

  it("asks again for a folder whose listing was asked for during the scan and came after it", async () => {
    const user = userEvent.setup();
    const { update } = renderView({ scanning: true });
    fake.hold("GetFolderListing");
    await user.click(rowOf("Users"));
    update({ scanning: false, initialContents: top });
    await fake.release("GetFolderListing", listing("/Users", []));
    await waitFor(() => expect(fake.heldCount("GetFolderListing")).toBe(1));
    await fake.release("GetFolderListing", usersListing);
    expect(await screen.findByText("demo")).toBeInTheDocument();
    expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
  });

  it("settles on the current folder when answers come back out of order", async () => {
    const user = userEvent.setup();
    fake.hold("GetFolderListing");
    renderView();
    await user.click(rowOf("Users")); // asks for /Users
    // Staying at "/" after all: its own crumb, while the answer for /Users is on its way.
    await user.click(
      within(screen.getByRole("navigation")).getByRole("button", {
        name: "Macintosh HD",
      }),
    );
    await fake.release("GetFolderListing", usersListing);
    expect(crumbs()).toEqual(["Macintosh HD"]);
    // The late answer for /Users is put right by asking for the current folder again.
    expect(fake.heldCount("GetFolderListing")).toBe(1);
    expect(fake.callsTo("GetFolderListing").at(-1)).toEqual(["/"]);
    await fake.release("GetFolderListing", top);
    expect(screen.getByText("Applications")).toBeInTheDocument();
  });

  it("stays on the folder shown and logs when a folder cannot be listed", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.fail("GetFolderListing", "file does not exist");
    renderView();
    await user.click(rowOf("Users"));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Failed to load folder:",
        "file does not exist",
      ),
    );
    expect(crumbs()).toEqual(["Macintosh HD"]);
    expect(screen.getByText("Applications")).toBeInTheDocument();
    expect(fake.callsTo("GetFolderListing")).toHaveLength(1); // no retry
  });

  it("starts over on a drive change and ignores the old drive's late answers", async () => {
    const user = userEvent.setup();
    fake.hold("GetFolderListing");
    const { update } = renderView();
    await user.click(rowOf("Users"));
    update({ drivePath: "/Volumes/B", initialContents: null });
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    await fake.release("GetFolderListing", usersListing);
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    const b = listing("/Volumes/B", [folder("x", { path: "/Volumes/B/x" })]);
    update({ initialContents: b });
    expect(crumbs()).toEqual(["B"]);
    expect(back()).toBeDisabled();
  });

  it("steps into a folder from the table with its listing, and not after another step", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(rowOf("Users"));
    await screen.findByText("demo");
    fake.hold("GetFolderListing");
    await user.click(rowOf("demo"));
    // Nothing moves while the listing is on its way.
    expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
    expect(rowOf("demo")).toBeInTheDocument();
    // Back, meanwhile: the late listing of demo takes no step.
    await user.click(back());
    expect(crumbs()).toEqual(["Macintosh HD"]);
    await fake.release("GetFolderListing", demoListing);
    await fake.release("GetFolderListing", top);
    expect(crumbs()).toEqual(["Macintosh HD"]);
    expect(screen.getByText("Applications")).toBeInTheDocument();
    // Entered again, it is entered with its listing.
    await user.click(rowOf("Users"));
    await fake.release("GetFolderListing", usersListing);
    expect(crumbs()).toEqual(["Macintosh HD", "Users"]);
    expect(rowOf("demo")).toBeInTheDocument();
  });

  it("passes paths back exactly as received", async () => {
    const user = userEvent.setup();
    const odd = folder("caf\udce9", { path: "/caf\udce9" });
    renderView({ initialContents: listing("/", [odd]) });
    await user.click(rowOf("caf\udce9"));
    expect(fake.callsTo("GetFolderListing")).toEqual([["/caf\udce9"]]);
  });
});

describe("item actions", () => {
  async function openDeleteFor(name: string) {
    const user = userEvent.setup();
    await user.pointer({ keys: "[MouseRight]", target: rowOf(name) });
    await user.click(
      screen.getByRole("menuitem", { name: /^(Move to|Mută în)/ }),
    );
    return user;
  }

  async function inDemo(platform = "darwin") {
    const user = userEvent.setup();
    renderView({}, platform);
    await user.click(rowOf("Users"));
    await user.click(await screen.findByText("demo"));
    await screen.findByText("notes.txt");
  }

  it.each([
    ["OpenFile", "Open", "notes.txt", "/Users/demo/notes.txt"],
    ["OpenInExplorer", "Show in Finder", "Photos", "/Users/demo/Photos"],
    ["CopyToClipboard", "Copy Path", "notes.txt", "/Users/demo/notes.txt"],
  ] as const)("calls %s from the menu", async (method, item, row, path) => {
    const user = userEvent.setup();
    await inDemo();
    await user.pointer({ keys: "[MouseRight]", target: rowOf(row) });
    await user.click(screen.getByRole("menuitem", { name: item }));
    expect(fake.callsTo(method)).toEqual([[path]]);
  });

  it("opens a folder inside the page, not in the file manager", async () => {
    const user = userEvent.setup();
    await inDemo();
    await user.pointer({ keys: "[MouseRight]", target: rowOf("Photos") });
    await user.click(screen.getByRole("menuitem", { name: "Open" }));
    expect(fake.callsTo("OpenFile")).toEqual([]);
    expect(fake.callsTo("GetFolderListing").at(-1)).toEqual([
      "/Users/demo/Photos",
    ]);
    // The step is taken with the folder's listing.
    await waitFor(() => expect(crumbs().at(-1)).toBe("Photos"));
  });

  it.each([
    [
      "darwin",
      "Photos",
      "Move to Trash?",
      "Are you sure you want to move Photos (1.2 GB) to the Trash? This will move the entire folder and its contents.",
    ],
    [
      "darwin",
      "notes.txt",
      "Move to Trash?",
      "Are you sure you want to move notes.txt (2.0 KB) to the Trash?",
    ],
    [
      "linux",
      "notes.txt",
      "Move to Trash?",
      "Are you sure you want to move notes.txt (2.0 KB) to the Trash?",
    ],
    [
      "windows",
      "notes.txt",
      "Move to Recycle Bin?",
      "Are you sure you want to move notes.txt (2.0 KB) to the Recycle Bin?",
    ],
  ])("asks on %s before moving %s", async (platform, name, title, sentence) => {
    await inDemo(platform);
    await openDeleteFor(name);
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe(title);
    expect(within(dialog).getByText(/^Are you sure/).textContent).toBe(
      sentence,
    );
    expect(
      within(dialog).getByRole("button", { name: "Cancel" }),
    ).toHaveFocus();
  });

  it("builds the Romanian sentence from the same pieces", async () => {
    await inDemo();
    await i18n.changeLanguage("ro");
    await openDeleteFor("Photos");
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe(
      "Mută în Coșul de gunoi?",
    );
    expect(within(dialog).getByText(/^Ești sigur/).textContent).toBe(
      "Ești sigur că vrei să muți Photos (1,2 GB) în Coșul de gunoi? Aceasta va muta întregul dosar și conținutul său.",
    );
    expect(
      within(dialog).getByRole("button", { name: "Anulează" }),
    ).toBeInTheDocument();
  });

  it("moves on confirm: closes at once, then reloads the folder", async () => {
    await inDemo();
    fake.hold("MoveToTrash");
    const user = await openDeleteFor("notes.txt");
    await user.click(screen.getByRole("button", { name: "Move to Trash" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(fake.callsTo("MoveToTrash")).toEqual([["/Users/demo/notes.txt"]]);
    const before = fake.callsTo("GetFolderListing").length;
    await fake.release("MoveToTrash", null);
    expect(fake.callsTo("GetFolderListing").slice(before)).toEqual([
      ["/Users/demo"],
    ]);
  });

  it("logs a failed move and does not reload", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await inDemo();
    fake.fail("MoveToTrash", "Finder refused");
    const before = fake.callsTo("GetFolderListing").length;
    const user = await openDeleteFor("notes.txt");
    await user.click(screen.getByRole("button", { name: "Move to Trash" }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Failed to delete:", "Finder refused"),
    );
    expect(fake.callsTo("GetFolderListing")).toHaveLength(before);
    expect(screen.getByText("notes.txt")).toBeInTheDocument();
  });

  it.each([
    [
      "the cancel button",
      (user: ReturnType<typeof userEvent.setup>) =>
        user.click(screen.getByRole("button", { name: "Cancel" })),
    ],
    [
      "Escape",
      (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}"),
    ],
  ])("cancels with %s and ignores the darkened page", async (_, dismiss) => {
    await inDemo();
    const user = await openDeleteFor("notes.txt");
    await user.pointer({
      keys: "[MouseLeft]",
      target: document.querySelector("[data-slot=modal-overlay]")!,
    });
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    await dismiss(user);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(fake.callsTo("MoveToTrash")).toEqual([]);
  });

  it("passes a path that is not valid UTF-8 to the Trash unchanged", async () => {
    const user = userEvent.setup();
    const odd = entry({
      name: "r\udcf6ck.mp3",
      path: "/r\udcf6ck.mp3",
      size: 10,
    });
    renderView({ initialContents: listing("/", [odd]) });
    await user.pointer({
      keys: "[MouseRight]",
      target: rowOf("r\udcf6ck.mp3"),
    });
    await user.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    await user.click(screen.getByRole("button", { name: "Move to Trash" }));
    expect(fake.callsTo("MoveToTrash")).toEqual([["/r\udcf6ck.mp3"]]);
  });

  it("moves a selection with one question, one entry after another, and says which failed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup();
    await inDemo();
    // Ctrl+click selects rows without entering a folder.
    await user.keyboard("[ControlLeft>]");
    await user.click(rowOf("Photos"));
    await user.click(rowOf("notes.txt"));
    await user.keyboard("[/ControlLeft]");
    expect(crumbs().at(-1)).toBe("demo");
    expect(
      document.querySelector("[data-slot=selection-summary]")?.textContent,
    ).toBe("2 selected — 1.2 GB");
    for (const name of ["Photos", "notes.txt"])
      expect(rowOf(name)).toHaveAttribute("aria-selected", "true");

    fake.hold("MoveToTrash");
    await user.pointer({ keys: "[MouseRight]", target: rowOf("notes.txt") });
    await user.click(screen.getByRole("menuitem", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText(/^Move 2/).textContent).toBe(
      "Move 2 items (1.2 GB) to the Trash? Folders among them are moved with everything in them.",
    );
    await user.click(screen.getByRole("button", { name: "Move to Trash" }));
    // One move at a time, in the order of the listing.
    expect(fake.callsTo("MoveToTrash")).toEqual([["/Users/demo/Photos"]]);
    await fake.refuse(
      "MoveToTrash",
      "Error trashing file /Users/demo/Photos: Operation not permitted",
    );
    await waitFor(() =>
      expect(fake.callsTo("MoveToTrash")).toEqual([
        ["/Users/demo/Photos"],
        ["/Users/demo/notes.txt"],
      ]),
    );
    expect(screen.queryByRole("alert")).toBeNull();
    const before = fake.callsTo("GetFolderListing").length;
    await fake.release("MoveToTrash", null);
    await waitFor(() =>
      expect(fake.callsTo("GetFolderListing").slice(before)).toEqual([
        ["/Users/demo"],
      ]),
    );
    const notice = await screen.findByRole("alert");
    expect(notice.textContent).toBe(
      "1 of 2 items could not be moved to the Trash:" +
        "Photos: Error trashing file /Users/demo/Photos: Operation not permitted",
    );
    await user.click(within(notice).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["en", "Could not move notes.txt to the Trash: Operation not permitted"],
    [
      "ro",
      "Nu s-a putut muta notes.txt în Coșul de gunoi: Operation not permitted",
    ],
  ])("says in %s why one move failed", async (language, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await inDemo();
    await i18n.changeLanguage(language);
    fake.fail("MoveToTrash", "Operation not permitted");
    const user = await openDeleteFor("notes.txt");
    await user.click(screen.getByRole("button", { name: /^Mut|^Move/ }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByText("notes.txt")).toBeInTheDocument();
  });

  it("rescans a folder from its menu and loads the listing again", async () => {
    const user = userEvent.setup();
    const onRescanFolder = vi.fn(() => Promise.resolve());
    const onTreeChanged = vi.fn();
    renderView({ onRescanFolder, onTreeChanged });
    await user.pointer({ keys: "[MouseRight]", target: rowOf("Users") });
    await user.click(screen.getByRole("menuitem", { name: "Rescan Folder" }));
    expect(onRescanFolder).toHaveBeenCalledWith("/Users");
    await waitFor(() => expect(onTreeChanged).toHaveBeenCalled());
    expect(fake.callsTo("GetFolderListing").at(-1)).toEqual(["/"]);
  });
});
