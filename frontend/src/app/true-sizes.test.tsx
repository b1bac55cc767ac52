import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import { drive, entry, folder, listing } from "@/testing/fixtures";
import type { UnseenSpace } from "@/lib/types";
import { MainWindow } from "./main-window";

const KB = 1024;
const root = drive({ path: "/", name: "Computer", reserved: 5 * 1024 ** 3 });
const backup = drive({ path: "/Volumes/Backup", name: "Backup" });
// A film with two links (little on disk, much content) and a folder of small files.
const top = listing(
  "/",
  [
    folder("Backup", { path: "/Volumes/Backup", isOtherVolume: true }),
    entry({
      name: "film.mkv",
      size: 100 * KB,
      apparentSize: 300 * KB,
      linkCount: 2,
    }),
    entry({ name: "notes.txt", size: 200 * KB, apparentSize: 50 * KB }),
  ],
  { totalSize: 300 * KB, totalApparentSize: 350 * KB },
);
const unseen: UnseenSpace = {
  path: "/",
  used: 10 * 1024 ** 2,
  found: 300 * KB,
  notFound: 10 * 1024 ** 2 - 300 * KB,
  heldOpen: [{ program: "postgres", pid: 42, size: 4 * 1024 ** 2 }],
  heldOpenSize: 4 * 1024 ** 2,
  unreadableFolders: 3,
  snapshots: [],
  rest: 6 * 1024 ** 2 - 300 * KB,
};

const trash = {
  path: "/home/ana/.local/share/Trash",
  size: 100 * KB,
  apparentSize: 300 * KB,
  items: 1,
};

let fake: FakeBridge;
beforeEach(() => {
  window.sessionStorage.clear();
  fake = new FakeBridge()
    .answer("GetDrives", [root, backup])
    .answer("ScanFolder", (path: unknown) => (path === "/" ? top : null))
    .answer("GetFolderContents", top)
    .answer("GetUnseenSpace", unseen)
    .answer("GetTreemap", { path: "/", size: 0, kinds: {}, tiles: [] })
    .answer("GetTrashInfo", trash)
    .answer("EmptyTrash", trash)
    .install();
});

async function openComputer(user: ReturnType<typeof userEvent.setup>) {
  fake.hold("CheckAndApplyUpdate");
  render(<MainWindow />);
  await fake.emit("update:status", "up-to-date");
  await fake.release("CheckAndApplyUpdate", null);
  await user.click(await screen.findByText("Computer"));
  await screen.findByText("film.mkv");
}

const rowNames = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .filter((r) => !r.hidden)
    .map((r) => within(r).getAllByRole("gridcell")[0].textContent);

describe("size on disk and apparent size", () => {
  it("switches every figure, the order and the shares, and keeps the choice", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    expect(rowNames()).toEqual(["Backup", "notes.txt", "film.mkv"]);
    expect(screen.getByText(/files — 300 KB/)).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("300 KB");

    await user.click(screen.getByRole("button", { name: "Apparent size" }));
    expect(rowNames()).toEqual(["Backup", "film.mkv", "notes.txt"]);
    expect(screen.getByText(/files — 350 KB/)).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("350 KB");
    // The film's share of the folder's content: 300 of 350.
    const film = screen.getByText("film.mkv").closest("tr")!;
    expect(film).toHaveTextContent("300 KB");
    expect(film).toHaveTextContent("85.7%");
    expect(window.sessionStorage.getItem("orvane.sizeMode")).toBe("apparent");

    // The map asks for tiles sized by content.
    await user.click(screen.getByRole("button", { name: "Map" }));
    await waitFor(() =>
      expect(fake.callsTo("GetTreemap").at(-1)?.[3]).toBe(true),
    );
  });

  it("starts in the mode chosen earlier in the session", async () => {
    window.sessionStorage.setItem("orvane.sizeMode", "apparent");
    const user = userEvent.setup();
    await openComputer(user);
    expect(
      screen.getByRole("button", { name: "Apparent size" }),
    ).toHaveAttribute("aria-pressed", "true");
    expect(rowNames()[1]).toBe("film.mkv");
  });
});

describe("marks", () => {
  it("names a file's links and another volume by its name", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    expect(
      screen.getByRole("img", { name: "Hard links: 2 (counted once)" }),
    ).toBeInTheDocument();
    expect(
      screen.getByRole("img", { name: "Another volume: Backup (not counted)" }),
    ).toBeInTheDocument();
    expect(screen.queryAllByRole("img", { name: /Hard links/ })).toHaveLength(
      1,
    );
  });

  it("offers a scan of the other volume when its mount point is entered", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    fake.answer("GetFolderListing", listing("/Volumes/Backup", null));
    await user.dblClick(within(screen.getByRole("grid")).getByText("Backup"));
    await screen.findByText("Backup is another volume");
    await user.click(screen.getByRole("button", { name: "Scan Backup" }));
    await waitFor(() =>
      expect(fake.callsTo("ScanFolder").at(-1)).toEqual(["/Volumes/Backup"]),
    );
  });
});

describe("the space a scan cannot see", () => {
  it("says how much of the used space was not found, and why", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    await screen.findByText("Not found by the scan: 9.7 MB");
    expect(fake.callsTo("GetUnseenSpace")).toContainEqual(["/"]);
    await user.click(screen.getByRole("button", { name: "Why?" }));
    expect(
      screen.getByText("postgres (process 42): 4.0 MB"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("Folders that could not be read: 3"),
    ).toBeInTheDocument();
    expect(screen.getByText("Not explained: 5.7 MB")).toBeInTheDocument();
  });
});

describe("the Trash", () => {
  it("says where the bytes went and empties the Trash after asking", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    await user.pointer({
      keys: "[MouseRight]",
      target: screen.getByText("film.mkv"),
    });
    await user.click(
      await screen.findByRole("menuitem", { name: "Move to Trash" }),
    );
    const dialog = await screen.findByRole("alertdialog");
    await user.click(
      within(dialog).getByRole("button", { name: "Move to Trash" }),
    );
    await screen.findByText(
      "100 KB went to the Trash. Emptying the Trash frees it.",
    );

    await user.click(screen.getByRole("button", { name: "Empty Trash" }));
    const ask = await screen.findByRole("alertdialog");
    expect(ask).toHaveTextContent("1 item (100 KB) will be deleted for good.");
    const asked = fake.callsTo("GetFolderContents").length;
    await user.click(within(ask).getByRole("button", { name: "Empty" }));
    await screen.findByText("The Trash was emptied: 100 KB freed.");
    expect(fake.callsTo("EmptyTrash")).toHaveLength(1);
    // The volume's figures are asked for afresh.
    await waitFor(() =>
      expect(fake.callsTo("GetFolderContents").length).toBeGreaterThan(asked),
    );
  });

  it("asks before emptying when the window's menu says so, and can be cancelled", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    fake.answer("GetTrashInfo", {
      path: "",
      size: 0,
      apparentSize: 0,
      items: 0,
    });
    await fake.emit("trash:empty");
    const ask = await screen.findByRole("alertdialog");
    await user.click(within(ask).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(fake.callsTo("EmptyTrash")).toHaveLength(0);
  });
});

describe("volume cards", () => {
  it("show used, free and reserved adding up to the capacity", async () => {
    const user = userEvent.setup();
    await openComputer(user);
    const card = screen
      .getByText("Computer", { selector: "[data-slot=drive-card] *" })
      .closest<HTMLElement>("[data-slot=drive-card]")!;
    expect(card).toHaveTextContent("5.0 GB reserved");
    // 226.5 GB used of 500 GB: the share of the capacity, not of used + free.
    expect(card).toHaveTextContent("45.3% of 500 GB");
    const used = card.querySelector<HTMLElement>("[data-slot=indicator]")!;
    const reserved = card.querySelector<HTMLElement>(
      "[data-slot=capacity-reserved]",
    )!;
    expect(parseFloat(used.style.width)).toBeCloseTo(45.3);
    expect(parseFloat(reserved.style.width)).toBeCloseTo(1);
  });
});
