import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SizeModeProvider } from "@/components/size-mode";
import { formatScanTime, MINUS } from "@/lib/format";
import { i18n } from "@/lib/i18n";
import type { KeptScan, WhatChanged } from "@/lib/types";
import { FakeBridge } from "@/testing/fake-bridge";
import { drive, entry, folder, listing } from "@/testing/fixtures";
import { FolderView, type FolderViewProps } from "./folder-view";
import { MainWindow } from "./main-window";

const GB = 1024 ** 3;
const MB = 1024 ** 2;
const DEC_10 = Date.UTC(2026, 11, 10, 14, 2) / 1000;
const DEC_3 = Date.UTC(2026, 11, 3, 9, 30) / 1000;

function kept(over: Partial<KeptScan> & { id: string }): KeptScan {
  return {
    root: "/",
    scannedAt: DEC_10,
    entries: 1234,
    totalSize: 200 * GB,
    totalApparentSize: 190 * GB,
    volumeUsed: 226 * GB,
    fileBytes: 3 * MB,
    ...over,
  };
}
const newer = kept({ id: "20261210T140200Z-aa" });
const older = kept({
  id: "20261203T093000Z-bb",
  scannedAt: DEC_3,
  entries: 1000,
  totalSize: 190 * GB,
  volumeUsed: 215 * GB,
  fileBytes: 2 * MB,
});

const top = listing(
  "/",
  [
    folder("Users", { path: "/Users", size: 3000 }),
    folder("Applications", { path: "/Applications", size: 1000 }),
  ],
  { totalSize: 245 * GB },
);

const statusLine = () => screen.getByRole("contentinfo");
const cardOf = (name: string) =>
  screen
    .getByText(name, { selector: "[data-slot=drive-card] *" })
    .closest<HTMLElement>("[data-slot=drive-card]")!;
const selectOf = (name: string) =>
  cardOf(name).querySelector<HTMLElement>("[data-slot=drive-select]")!;

let fake: FakeBridge;

async function startUpToDate() {
  fake.hold("CheckAndApplyUpdate");
  render(<MainWindow />);
  await fake.emit("update:status", "up-to-date");
  await fake.release("CheckAndApplyUpdate", null);
  await screen.findByText("Macintosh HD");
}

describe("a volume with a kept scan", () => {
  beforeEach(() => {
    fake = new FakeBridge()
      .answer("GetDrives", [
        drive({ path: "/", name: "Macintosh HD", keptScanAt: DEC_10 }),
        drive({ path: "/Volumes/Backup", name: "Backup" }),
      ])
      .answer("GetKeptScans", (root: unknown) =>
        root === "/" ? [newer, older] : [],
      )
      .answer("OpenKeptScan", top)
      .answer("GetKeptScanInfo", (root: unknown) =>
        fake.callsTo("OpenKeptScan").length > 0 && root === "/"
          ? { id: newer.id, scannedAt: DEC_10 }
          : null,
      )
      .install();
  });

  it("says its date on its card, in both languages; a volume without one says none", async () => {
    await startUpToDate();
    const date = cardOf("Macintosh HD").querySelector("[data-slot=drive-kept]");
    expect(date).toHaveTextContent(`Scanned ${formatScanTime(DEC_10, "en")}`);
    expect(cardOf("Backup").querySelector("[data-slot=drive-kept]")).toBeNull();
    await i18n.changeLanguage("ro");
    expect(date).toHaveTextContent(`Scanat ${formatScanTime(DEC_10, "ro")}`);
  });

  it("shows the newest kept tree at once, says so, and scans afresh on Scan now", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    expect(await screen.findByText("Applications")).toBeInTheDocument();
    expect(fake.callsTo("OpenKeptScan")).toEqual([[newer.id]]);
    expect(fake.callsTo("ScanFolder")).toEqual([]);
    await waitFor(() =>
      expect(
        statusLine().querySelector("[data-slot=status-kept]"),
      ).toHaveTextContent(
        `From the scan of ${formatScanTime(DEC_10)} — Scan now`,
      ),
    );
    expect(statusLine()).toHaveTextContent("Ready — 2 folders, 0 files");

    // Reached from the keyboard as any button is.
    const scanNow = within(statusLine()).getByRole("button", {
      name: "Scan now",
    });
    scanNow.focus();
    await user.keyboard("{Enter}");
    expect(fake.callsTo("RescanDrive")).toEqual([["/"]]);
    expect(statusLine()).not.toHaveTextContent("From the scan of");
  });

  it("starts a scan as before for a volume with no kept scan", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Backup"));
    expect(fake.callsTo("ScanFolder")).toEqual([["/Volumes/Backup"]]);
    expect(fake.callsTo("OpenKeptScan")).toEqual([]);
  });

  it("says once that a damaged kept scan was refused, and scans the volume instead", async () => {
    const user = userEvent.setup();
    const damaged =
      "kept scan damaged: 20261210T140200Z-aa.json.zst at byte 4096: unexpected end";
    fake.fail("OpenKeptScan", damaged);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await waitFor(() => expect(fake.callsTo("ScanFolder")).toEqual([["/"]]));
    const notice = statusLine().querySelector("[data-slot=status-kept-notice]");
    expect(notice).toHaveTextContent(
      `The kept scan could not be opened: ${damaged}`,
    );
    expect(errors).toHaveBeenCalledWith("Failed to load folder:", damaged);
    await user.click(
      within(statusLine()).getByRole("button", { name: "Dismiss" }),
    );
    expect(
      statusLine().querySelector("[data-slot=status-kept-notice]"),
    ).toBeNull();
  });

  it("says a failed keep once in the status line, until dismissed", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await fake.emit("kept:failed", {
      root: "/",
      error: "No space left on device",
    });
    const notices = () =>
      statusLine().querySelectorAll("[data-slot=status-kept-notice]");
    expect(notices()).toHaveLength(1);
    expect(notices()[0]).toHaveTextContent(
      "The scan could not be kept: No space left on device",
    );
    await user.click(selectOf("Backup"));
    expect(notices()).toHaveLength(1);
    await user.click(
      within(statusLine()).getByRole("button", { name: "Dismiss" }),
    );
    expect(notices()).toHaveLength(0);
  });

  it("asks for the volume list again when a scan was kept, so its card gets the date", async () => {
    await startUpToDate();
    const before = fake.callsTo("GetDrives").length;
    await fake.emit("kept:saved", { root: "/Volumes/Backup", id: "x" });
    await waitFor(() =>
      expect(fake.callsTo("GetDrives").length).toBe(before + 1),
    );
  });
});

// A top folder compared with the scan of Dec 3: one folder grew, one shrank, a file is new and
// a folder is gone since.
const compared = listing(
  "/",
  [
    folder("Library", {
      path: "/Library",
      size: 40 * GB,
      apparentSize: 38 * GB,
      change: 3.2 * GB,
      apparentChange: 3 * GB,
    }),
    folder("Users", {
      path: "/Users",
      size: 50 * GB,
      apparentSize: 49 * GB,
      change: -120 * MB,
      apparentChange: -100 * MB,
    }),
    entry({
      name: "swapfile",
      path: "/swapfile",
      size: 2 * GB,
      apparentSize: 2 * GB,
      change: null,
      apparentChange: null,
    }),
    folder("OldStuff", {
      path: "/OldStuff",
      size: 90 * GB,
      apparentSize: 90 * GB,
      change: -90 * GB,
      apparentChange: -90 * GB,
      isGone: true,
    }),
  ],
  { totalSize: 92 * GB },
);

function renderView(props: Partial<FolderViewProps> = {}) {
  const all: FolderViewProps = {
    drivePath: "/",
    initialContents: compared,
    scanning: false,
    ...props,
  };
  return render(
    <SizeModeProvider>
      <FolderView {...all} />
    </SizeModeProvider>,
  );
}

const names = () =>
  [
    ...document.querySelectorAll("[data-slot=folder-table] tbody tr[data-row]"),
  ].map((tr) => tr.querySelector("td")?.textContent);
const changeOf = (name: string) =>
  screen.getByText(name).closest("tr")!.querySelector("[data-slot=change]")
    ?.textContent;

describe("the Change column", () => {
  beforeEach(() => {
    sessionStorage.clear();
    fake = new FakeBridge()
      .answer("GetKeptScans", [newer, older])
      .answer("GetCompareScan", older)
      .install();
  });

  it("shows each row's change, new and gone, and the gone entries greyed last", () => {
    renderView();
    expect(
      screen.getByRole("columnheader", { name: /Change/ }),
    ).toBeInTheDocument();
    expect(changeOf("Library")).toBe("+3.2 GB");
    expect(changeOf("Users")).toBe(`${MINUS}120 MB`);
    expect(changeOf("swapfile")).toBe("new");
    expect(changeOf("OldStuff")).toBe("gone");
    // Largest first by size, but the gone folder (the largest of all) stays last.
    expect(names()).toEqual(["Users", "Library", "swapfile", "OldStuff"]);
    expect(screen.getByText("OldStuff").closest("tr")).toHaveClass("italic");
  });

  it("sorts by change from its header, by mouse and by keyboard, gone entries still last", async () => {
    const user = userEvent.setup();
    renderView();
    const header = within(
      screen.getByRole("columnheader", { name: /Change/ }),
    ).getByRole("button");
    await user.click(header);
    expect(
      screen.getByRole("columnheader", { name: /Change/ }),
    ).toHaveAttribute("aria-sort", "descending");
    // Folders above files; the new file's growth is all of its size.
    expect(names()).toEqual(["Library", "Users", "swapfile", "OldStuff"]);
    header.focus();
    await user.keyboard("{Enter}");
    expect(names()).toEqual(["Users", "Library", "swapfile", "OldStuff"]);
  });

  it("follows the size switch", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(screen.getByRole("button", { name: "Apparent size" }));
    expect(changeOf("Library")).toBe("+3.0 GB");
    expect(changeOf("Users")).toBe(`${MINUS}100 MB`);
    expect(changeOf("OldStuff")).toBe("gone");
  });

  it("asks for the top listing again when a scan ends compared: its live ones had no changes", async () => {
    const onTreeChanged = vi.fn();
    const plain = listing("/", [folder("Users", { path: "/Users" })]);
    const props: FolderViewProps = {
      drivePath: "/",
      initialContents: plain,
      scanning: true,
      onTreeChanged,
    };
    const ui = (p: FolderViewProps) => (
      <SizeModeProvider>
        <FolderView {...p} />
      </SizeModeProvider>
    );
    const view = render(ui(props));
    view.rerender(ui({ ...props, scanning: false }));
    // The top listing is asked for again (through the main window), not the folder shown.
    await waitFor(() => expect(onTreeChanged).toHaveBeenCalledOnce());
    // A scan that ends with nothing to compare asks for nothing more.
    onTreeChanged.mockClear();
    fake.answer("GetCompareScan", null);
    view.rerender(ui({ ...props, scanning: true }));
    view.rerender(ui({ ...props, scanning: false }));
    await waitFor(() =>
      expect(fake.callsTo("GetCompareScan").length).toBeGreaterThan(1),
    );
    expect(onTreeChanged).not.toHaveBeenCalled();
  });

  it("is not there when nothing is compared", () => {
    renderView({
      initialContents: listing("/", [folder("Users", { path: "/Users" })]),
    });
    expect(screen.queryByRole("columnheader", { name: /Change/ })).toBeNull();
  });

  it("offers no disk action on a gone entry", async () => {
    const user = userEvent.setup();
    renderView();
    await user.pointer({
      keys: "[MouseRight]",
      target: screen.getByText("OldStuff"),
    });
    const menu = await screen.findByRole("menu");
    for (const name of ["Open", "Show in Finder", "Move to Trash"])
      expect(within(menu).getByRole("menuitem", { name })).toHaveAttribute(
        "data-disabled",
      );
    expect(
      within(menu).getByRole("menuitem", { name: "Copy Path" }),
    ).not.toHaveAttribute("data-disabled");
  });
});

const whatChanged: WhatChanged = {
  root: "/",
  earlier: older,
  folders: [
    {
      path: "/Library/Caches",
      name: "Caches",
      isDir: true,
      size: 5 * GB,
      before: 1.8 * GB,
      change: 3.2 * GB,
    },
    {
      path: "/OldStuff",
      name: "OldStuff",
      isDir: true,
      size: 0,
      before: 90 * GB,
      change: -90 * GB,
      isGone: true,
    },
  ],
  files: [
    {
      path: "/swapfile",
      name: "swapfile",
      isDir: false,
      size: 2 * GB,
      before: 0,
      change: 2 * GB,
      isNew: true,
    },
  ],
};

describe("What changed", () => {
  beforeEach(() => {
    sessionStorage.clear();
    fake = new FakeBridge()
      .answer("GetKeptScans", [newer, older])
      .answer("GetCompareScan", older)
      .answer("GetWhatChanged", whatChanged)
      .answer("GetFolderListing", (path: unknown) => listing(String(path), []))
      .install();
  });

  const rowsOf = (slot: string) =>
    [
      ...document.querySelectorAll(
        `[data-slot=${slot}] [data-slot=change-row]`,
      ),
    ].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));

  it("lists the largest changes of folders and files with their figures", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(screen.getByRole("button", { name: "What changed" }));
    await waitFor(() => expect(rowsOf("changed-folders")).toHaveLength(2));
    expect(fake.callsTo("GetWhatChanged")).toEqual([["/", false, 50]]);
    expect(rowsOf("changed-folders")).toEqual([
      ["/Library/Caches", "1.8 GB", "5.0 GB", "+3.2 GB"],
      ["/OldStuff", "90 GB", "", "gone"],
    ]);
    expect(rowsOf("changed-files")).toEqual([
      ["/swapfile", "", "2.0 GB", "new"],
    ]);
    expect(
      document.querySelector("[data-slot=what-changed-since]"),
    ).toHaveTextContent(`Since the scan of ${formatScanTime(DEC_3)}`);

    // The size switch asks again in apparent sizes.
    await user.click(screen.getByRole("button", { name: "Apparent size" }));
    await waitFor(() =>
      expect(fake.callsTo("GetWhatChanged").at(-1)).toEqual(["/", true, 50]),
    );
  });

  it("compares with the scan chosen from the list, or with none", async () => {
    const user = userEvent.setup();
    renderView({ keptShownId: null });
    await user.click(screen.getByRole("button", { name: "What changed" }));
    const select = await screen.findByRole("combobox", {
      name: "Compare with",
    });
    await waitFor(() => expect(select).toHaveValue(older.id));
    await user.selectOptions(select, newer.id);
    expect(fake.callsTo("SetCompareScan")).toEqual([["/", newer.id]]);
    await user.selectOptions(select, "");
    expect(fake.callsTo("SetCompareScan").at(-1)).toEqual(["/", ""]);
  });

  it("lists the kept scans with date, size and entries, and forgets one or all", async () => {
    const user = userEvent.setup();
    renderView();
    await user.click(screen.getByRole("button", { name: "What changed" }));
    const items = await waitFor(() => {
      const found = document.querySelectorAll("[data-slot=kept-scan]");
      expect(found).toHaveLength(2);
      return found;
    });
    expect(items[0]).toHaveTextContent(formatScanTime(DEC_10));
    expect(items[0]).toHaveTextContent("200 GB in 1,234 entries · file 3.0 MB");
    expect(items[1]).toHaveTextContent("(compared)");
    const asked = fake.callsTo("GetKeptScans").length;
    await user.click(
      screen.getByRole("button", {
        name: `Forget the scan of ${formatScanTime(DEC_3)}`,
      }),
    );
    expect(fake.callsTo("ForgetKeptScan")).toEqual([[older.id]]);
    // The list is asked for again, and the listing shown (its Change column may go).
    await waitFor(() =>
      expect(fake.callsTo("GetKeptScans").length).toBeGreaterThan(asked),
    );
    expect(fake.callsTo("GetFolderListing")).toContainEqual(["/"]);
    await user.click(screen.getByRole("button", { name: "Forget all" }));
    expect(fake.callsTo("ForgetAllKeptScans")).toEqual([[]]);
  });

  it("says there is nothing to compare with when no scan is compared", async () => {
    const user = userEvent.setup();
    fake.answer("GetCompareScan", null);
    renderView();
    await user.click(screen.getByRole("button", { name: "What changed" }));
    expect(
      await screen.findByText(
        "There is no earlier scan of this folder to compare with",
      ),
    ).toBeInTheDocument();
    expect(fake.callsTo("GetWhatChanged")).toEqual([]);
  });

  it("draws the used space and the scanned total over time at the volume's top folder", async () => {
    renderView();
    const chart = await screen.findByRole("img", {
      name: "Used space and scanned total across 2 kept scans",
    });
    const lines = chart.querySelectorAll("path");
    expect(lines).toHaveLength(2);
    const figure = chart.closest("figure")!;
    expect(figure).toHaveTextContent(formatScanTime(DEC_3));
    expect(figure).toHaveTextContent(formatScanTime(DEC_10));
    expect(figure).toHaveTextContent(
      `${formatScanTime(DEC_3)}: Scanned total 190 GB, Used space of the volume 215 GB`,
    );
  });
});
