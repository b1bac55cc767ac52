import {
  cleanup,
  render,
  screen,
  waitFor,
  within,
} from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { formatDate } from "@/lib/format";
import { FakeBridge } from "@/testing/fake-bridge";
import { drive, entry, folder, listing, progress } from "@/testing/fixtures";
import { MainWindow } from "./main-window";

const root = drive({ path: "/", name: "Macintosh HD" });
const backup = drive({ path: "/Volumes/Backup", name: "Backup" });
const top = listing(
  "/",
  [
    folder("Users", { path: "/Users", size: 3000 }),
    folder("Applications", { path: "/Applications", size: 1000 }),
  ],
  { totalSize: 245 * 1024 ** 3 },
);
const partial = listing("/", [folder("Users", { path: "/Users", size: 10 })], {
  totalSize: 10,
});
const backupTop = listing("/Volumes/Backup", [
  folder("Photos", { path: "/Volumes/Backup/Photos" }),
]);

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge().answer("GetDrives", [root, backup]).install();
});

/** Starts the page and lets the update check end, as on a machine that is up to date. */
async function startUpToDate() {
  fake.hold("CheckAndApplyUpdate");
  render(<MainWindow />);
  await fake.emit("update:status", "checking");
  await fake.emit("update:status", "up-to-date");
  await fake.release("CheckAndApplyUpdate", null);
  await screen.findByText("Macintosh HD");
}

const statusLine = () => screen.getByRole("contentinfo");
const cardOf = (name: string) =>
  screen
    .getByText(name, { selector: "[data-slot=drive-card] *" })
    .closest<HTMLElement>("[data-slot=drive-card]")!;
// The card's own button, which selects the volume, and the rescan button beside it.
const selectOf = (name: string) =>
  cardOf(name).querySelector<HTMLElement>("[data-slot=drive-select]")!;
const rescanOf = (name: string) =>
  within(cardOf(name)).getByRole("button", { name: `Rescan ${name}` });

/** Scans Macintosh HD, shows its live listing and clicks Cancel; the backend's answer waits. */
async function cancelWithAnswerHeld(user: ReturnType<typeof userEvent.setup>) {
  await startUpToDate();
  await user.click(selectOf("Macintosh HD"));
  await fake.emit("scan:progress", progress());
  await fake.emit("scan:contents", partial);
  fake.hold("CancelScan");
  await user.click(screen.getByRole("button", { name: "Cancel scan" }));
}

describe("start-up", () => {
  it("draws the update screen first and asks the backend in order", async () => {
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    expect(screen.getByText("Checking for updates…")).toBeInTheDocument();
    expect(document.querySelector("[data-slot=spinner]")).not.toBeNull();
    expect(screen.queryByText("Drives")).toBeNull();
    expect(screen.queryByText("Select a drive to begin")).toBeNull();
    await waitFor(() =>
      expect(fake.callsTo("GetSystemLanguage")).toHaveLength(1),
    );
    expect(fake.calls.map((c) => c.method)).toEqual([
      "GetDrives",
      "GetImportedScans",
      "GetCurrentVersion",
      "CheckAndApplyUpdate",
      "GetPlatform",
      "GetSystemLanguage",
      "HasFullDiskAccess",
    ]);
    expect(fake.listenerCount("scan:progress")).toBe(1);
    expect(fake.listenerCount("scan:contents")).toBe(1);
    expect(fake.listenerCount("update:status")).toBe(1);
  });

  it.each([
    [
      "an up-to-date status",
      async () => fake.emit("update:status", "up-to-date"),
    ],
    [
      "an error status",
      async () =>
        fake.emit("update:status", "error", "update server returned 500"),
    ],
    [
      "a rejected update call",
      async () => fake.refuse("CheckAndApplyUpdate", "offline"),
    ],
  ])("shows the main view after %s", async (_, end) => {
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    await fake.emit("update:status", "checking");
    await end();
    expect(await screen.findByText("Drives")).toBeInTheDocument();
    expect(statusLine()).toHaveTextContent("Select a drive to begin");
    expect(statusLine()).toHaveTextContent("v1.8.0");
    expect(screen.queryByText(/update server/)).toBeNull();
  });

  it("follows the download and the restart", async () => {
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    await fake.emit("update:status", "downloading");
    // No version came with it: the line has nothing between "update" and the ellipsis.
    expect(screen.getByText("Downloading update …")).toBeInTheDocument();
    await fake.emit("update:status", "downloading", "<b>2.0.0</b>");
    expect(
      screen.getByText("Downloading update <b>2.0.0</b>…"),
    ).toBeInTheDocument();
    await fake.emit("update:status", "downloading");
    expect(
      screen.getByText("Downloading update <b>2.0.0</b>…"),
    ).toBeInTheDocument();
    await fake.emit("update:status", "restarting");
    expect(
      screen.getByText("Update installed. Restarting…"),
    ).toBeInTheDocument();
    await fake.emit("update:status", "checking");
    expect(screen.getByText("Checking for updates…")).toBeInTheDocument();
  });

  it("turns Romanian when the system speaks it, the update screen included", async () => {
    fake.hold("CheckAndApplyUpdate").answer("GetSystemLanguage", "ro");
    render(<MainWindow />);
    expect(
      await screen.findByText("Se verifică actualizările…"),
    ).toBeInTheDocument();
    await fake.emit("update:status", "up-to-date");
    expect(await screen.findByText("Discuri")).toBeInTheDocument();
  });

  it("follows the browser's languages when the backend names none (the browser program)", async () => {
    fake.answer("GetSystemLanguage", "");
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["fr-FR", "ro-RO"]);
    await startUpToDate();
    expect(await screen.findByText("Discuri")).toBeInTheDocument();
    await waitFor(() =>
      // Told once the page knows it: not the English of its first drawing.
      expect(fake.callsTo("SetLanguage")).toEqual([["ro", false]]),
    );
  });

  it("keeps the user's pick over the system's, and tells the window of each change", async () => {
    const user = userEvent.setup();
    fake.answer("GetSystemLanguage", "ro");
    await startUpToDate();
    const choice = await screen.findByRole("combobox", { name: "Limba" });
    await user.selectOptions(choice, "English");
    expect(await screen.findByText("Drives")).toBeInTheDocument();
    expect(localStorage.getItem("orvane-brimlow.language")).toBe("en");
    expect(fake.callsTo("SetLanguage").at(-1)).toEqual(["en", true]);
    // The next start: the pick stands, whatever the system says.
    cleanup();
    render(<MainWindow />);
    await fake.emit("update:status", "up-to-date");
    await waitFor(() =>
      expect(fake.callsTo("GetSystemLanguage")).toHaveLength(2),
    );
    expect(await screen.findByText("Drives")).toBeInTheDocument();
    expect(screen.queryByText("Discuri")).toBeNull();
  });

  it.each(["fr", "en"])("stays English for %s", async (code) => {
    fake.answer("GetSystemLanguage", code);
    await startUpToDate();
    expect(screen.getByText("Drives")).toBeInTheDocument();
  });

  it("shows no version when it cannot be read", async () => {
    fake.fail("GetCurrentVersion", "boom");
    await startUpToDate();
    expect(statusLine().textContent).toBe("Select a drive to begin");
  });

  it("keeps the placeholders when the volume list cannot be read", async () => {
    fake.fail("GetDrives", "mount table unreadable");
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    await fake.emit("update:status", "up-to-date");
    await waitFor(() =>
      expect(
        document.querySelectorAll("[data-slot=drive-placeholder]"),
      ).toHaveLength(2),
    );
  });
});

describe("the permission dialog", () => {
  it("asks for Full Disk Access on macOS once the update screen is gone", async () => {
    const user = userEvent.setup();
    fake.answer("HasFullDiskAccess", false);
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    await waitFor(() =>
      expect(fake.callsTo("HasFullDiskAccess")).toHaveLength(1),
    );
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await fake.emit("update:status", "up-to-date");
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading")).toHaveTextContent(
      "Full Disk Access Required",
    );
    expect(within(dialog).getByRole("button", { name: "Later" })).toHaveFocus();
    await user.pointer({
      keys: "[MouseLeft]",
      target: document.querySelector("[data-slot=modal-overlay]")!,
    });
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    await user.click(
      within(dialog).getByRole("button", { name: "Open Settings" }),
    );
    expect(fake.callsTo("OpenFullDiskAccessSettings")).toHaveLength(1);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it.each([
    [
      "Later",
      (u: ReturnType<typeof userEvent.setup>) =>
        u.click(screen.getByRole("button", { name: "Later" })),
    ],
    [
      "Escape",
      (u: ReturnType<typeof userEvent.setup>) => u.keyboard("{Escape}"),
    ],
  ])("closes with %s and calls nothing", async (_, close) => {
    const user = userEvent.setup();
    fake.answer("HasFullDiskAccess", false);
    await startUpToDate();
    await screen.findByRole("alertdialog");
    await close(user);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(fake.callsTo("OpenFullDiskAccessSettings")).toEqual([]);
  });

  it("offers Administrator rights on Windows, asking only IsElevated", async () => {
    const user = userEvent.setup();
    fake.answer("GetPlatform", "windows").answer("IsElevated", false);
    await startUpToDate();
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByRole("heading")).toHaveTextContent(
      "Administrator Access Recommended",
    );
    expect(fake.callsTo("HasFullDiskAccess")).toEqual([]);
    await user.click(
      within(dialog).getByRole("button", { name: "Run as Administrator" }),
    );
    expect(fake.callsTo("RelaunchElevated")).toHaveLength(1);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it.each([
    ["linux", false],
    ["darwin", true],
  ])(
    "asks nothing more on %s when nothing is missing",
    async (platform, fda) => {
      fake.answer("GetPlatform", platform);
      await startUpToDate();
      await waitFor(() => expect(fake.callsTo("GetPlatform")).toHaveLength(1));
      expect(fake.callsTo("HasFullDiskAccess")).toHaveLength(fda ? 1 : 0);
      expect(fake.callsTo("IsElevated")).toEqual([]);
      expect(screen.queryByRole("alertdialog")).toBeNull();
    },
  );

  it("asks no permission question when the platform is unknown", async () => {
    fake.fail("GetPlatform", "boom");
    await startUpToDate();
    expect(fake.callsTo("HasFullDiskAccess")).toEqual([]);
    expect(fake.callsTo("IsElevated")).toEqual([]);
  });
});

describe("scanning", () => {
  it("shows a scanned volume's listing at once, with no scanning line", async () => {
    const user = userEvent.setup();
    fake.answer("ScanFolder", top);
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    expect(fake.callsTo("ScanFolder")).toEqual([["/"]]);
    expect(await screen.findByText("Applications")).toBeInTheDocument();
    expect(statusLine()).toHaveTextContent(
      "Ready — 2 folders, 0 files, 245 GB",
    );
    expect(screen.queryByRole("button", { name: "Cancel scan" })).toBeNull();
  });

  it("follows a first scan live and refreshes the volume list once at its end", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    expect(fake.callsTo("GetDrives")).toHaveLength(1);
    await user.click(selectOf("Macintosh HD"));
    // Scanning, but nothing arrived yet: no bar, an empty table, the select line.
    expect(screen.getByText("This folder is empty")).toBeInTheDocument();
    expect(statusLine()).toHaveTextContent("Select a drive to begin");
    expect(rescanOf("Macintosh HD")).toBeDisabled();

    await fake.emit("scan:progress", progress());
    expect(statusLine()).toHaveTextContent(
      "Scanning... 12,345 items | 4.2 GB | 1:07",
    );
    await fake.emit("scan:contents", partial);
    expect(screen.getByText("Users")).toBeInTheDocument();
    await fake.emit("scan:progress", progress({ itemsScanned: 20000 }));
    await fake.emit("scan:contents", top);
    expect(screen.getByText("Applications")).toBeInTheDocument();
    expect(fake.callsTo("GetDrives")).toHaveLength(1);

    fake.answer("GetDrives", [{ ...root, isScanned: true }, backup]);
    await fake.emit(
      "scan:progress",
      progress({ isComplete: true, currentPath: "" }),
    );
    await fake.emit("scan:contents", top);
    await waitFor(() => expect(fake.callsTo("GetDrives")).toHaveLength(2));
    expect(statusLine()).toHaveTextContent(
      "Ready — 2 folders, 0 files, 245 GB",
    );
    await waitFor(() =>
      expect(
        cardOf("Macintosh HD").querySelector("[data-icon=circle-check-big]"),
      ).not.toBeNull(),
    );
    expect(rescanOf("Macintosh HD")).toBeEnabled();
    await user.click(selectOf("Backup")); // more state changes, no more refreshes
    expect(fake.callsTo("GetDrives")).toHaveLength(2);
  });

  it("shows the partial listing of the volume being scanned and keeps following it", async () => {
    const user = userEvent.setup();
    fake.answer("ScanFolder", partial);
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await screen.findByText("Users");
    await fake.emit("scan:progress", progress());
    expect(statusLine()).toHaveTextContent("Ready — 1 folder, 0 files, 10 B");
    expect(screen.queryByRole("button", { name: "Cancel scan" })).toBeNull();
    await fake.emit("scan:contents", top);
    expect(screen.getByText("Applications")).toBeInTheDocument();
    await fake.emit("scan:progress", progress({ isComplete: true }));
    await waitFor(() => expect(fake.callsTo("GetDrives")).toHaveLength(2));
  });

  // The backend sends the final pair back to back, but they may reach the page a frame
  // apart: "Ready" over the last tick's figures, with the table about to re-sort under the
  // pointer, is what a user (or a test) then clicked into.
  it("takes a scan's final progress in together with the final listing after it", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await fake.emit("scan:progress", progress());
    await fake.emit("scan:contents", partial);
    await fake.emit(
      "scan:progress",
      progress({ isComplete: true, currentPath: "" }),
    );
    expect(statusLine()).toHaveTextContent("Scanning...");
    await fake.emit("scan:contents", top);
    expect(statusLine()).toHaveTextContent(
      "Ready — 2 folders, 0 files, 245 GB",
    );
    expect(screen.getByText("Applications")).toBeInTheDocument();
  });

  it("shows the finished tree again, and says so, when a rescan is cancelled", async () => {
    const user = userEvent.setup();
    const finished = { ...top, isPartial: false };
    fake.answer("ScanFolder", finished);
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    // Rows are drawn a frame after the listing: each look waits for them, however busy.
    await screen.findByText("Applications", {}, { timeout: 10_000 });
    await user.click(rescanOf("Macintosh HD"));
    await fake.emit("scan:progress", progress());
    await fake.emit("scan:contents", { ...partial, isPartial: true });
    expect(screen.queryByText("Applications")).toBeNull();
    fake.answer("GetFolderContents", finished);
    await user.click(screen.getByRole("button", { name: "Cancel scan" }));
    await waitFor(() =>
      expect(statusLine()).toHaveTextContent(
        "Ready — 2 folders, 0 files, 245 GB",
      ),
    );
    expect(statusLine()).toHaveTextContent(
      "Rescan cancelled: the finished scan from before is shown",
    );
    expect(statusLine()).not.toHaveTextContent("Partial results");
    expect(
      await screen.findByText("Applications", {}, { timeout: 10_000 }),
    ).toBeInTheDocument();
    expect(cardOf("Macintosh HD")).not.toHaveTextContent("Partial scan");
    // A new scan ends the notice.
    await user.click(rescanOf("Macintosh HD"));
    expect(statusLine()).not.toHaveTextContent("Rescan cancelled");
  });

  it("keeps the last live listing after a cancel", async () => {
    const user = userEvent.setup();
    await cancelWithAnswerHeld(user);
    expect(statusLine()).toHaveTextContent("Scanning..."); // until the backend has answered
    await fake.release("CancelScan", null);
    expect(statusLine()).toHaveTextContent("Ready — 1 folder, 0 files, 10 B");
    expect(screen.getByText("Users")).toBeInTheDocument();
    expect(rescanOf("Macintosh HD")).toBeEnabled();
    expect(fake.callsTo("GetDrives")).toHaveLength(1);
  });

  // The cancelled scan's last tick may still be on its way when the cancel is answered, or
  // wait here for the next frame: it must not bring back a scan that has ended, since no
  // final events will come to end it again.
  it.each([
    ["sent before the cancel was answered", true],
    ["arriving after the answer", false],
  ])(
    "keeps a cancelled scan ended when its last tick is %s",
    async (_case, beforeAnswer) => {
      const user = userEvent.setup();
      await cancelWithAnswerHeld(user);
      if (beforeAnswer) await fake.emit("scan:progress", progress());
      await fake.release("CancelScan", null);
      if (!beforeAnswer) await fake.emit("scan:progress", progress());
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(statusLine()).toHaveTextContent("Ready — 1 folder, 0 files, 10 B");
      expect(screen.queryByRole("button", { name: "Cancel scan" })).toBeNull();
      expect(rescanOf("Macintosh HD")).toBeEnabled();
      // A new scan is followed again.
      await user.click(rescanOf("Macintosh HD"));
      await fake.emit("scan:progress", progress());
      expect(
        await screen.findByRole("button", { name: "Cancel scan" }),
      ).toBeInTheDocument();
    },
  );

  it("follows a scan begun elsewhere after a cancel: its clock starts afresh", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await fake.emit("scan:progress", progress());
    await user.click(screen.getByRole("button", { name: "Cancel scan" }));
    await waitFor(() => expect(rescanOf("Macintosh HD")).toBeEnabled());
    // Another window of the browser scans the volume again: its card shows it.
    await fake.emit("scan:progress", progress({ elapsedMs: 200 }));
    await waitFor(() => expect(rescanOf("Macintosh HD")).toBeDisabled());
  });

  it("says a cancelled scan's tree is partial and offers to scan it again", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await fake.emit("scan:progress", progress());
    await fake.emit("scan:contents", { ...partial, isPartial: true });
    await user.click(screen.getByRole("button", { name: "Cancel scan" }));
    await waitFor(() =>
      expect(statusLine()).toHaveTextContent(
        "Partial results: the scan of this drive did not finish",
      ),
    );
    expect(cardOf("Macintosh HD")).toHaveTextContent("Partial scan");
    expect(cardOf("Backup")).not.toHaveTextContent("Partial scan");
    await user.click(screen.getByRole("button", { name: "Scan again" }));
    expect(fake.callsTo("RescanDrive")).toEqual([["/"]]);
  });

  it("asks which scanned volumes hold a partial tree", async () => {
    fake
      .answer("GetDrives", [{ ...root, isScanned: true }, backup])
      .answer("IsDrivePartial", (path: unknown) => path === "/");
    await startUpToDate();
    await waitFor(() =>
      expect(cardOf("Macintosh HD")).toHaveTextContent("Partial scan"),
    );
    expect(fake.callsTo("IsDrivePartial")).toEqual([["/"]]);
  });

  it("shows the select line after a cancel before any listing", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await fake.emit("scan:progress", progress());
    await user.click(screen.getByRole("button", { name: "Cancel scan" }));
    await waitFor(() =>
      expect(statusLine()).toHaveTextContent("Select a drive to begin"),
    );
  });

  it("rescans: drops the listing, spins, and keeps the user's place", async () => {
    const user = userEvent.setup();
    fake
      .answer("ScanFolder", top)
      .answer(
        "GetFolderListing",
        listing("/Users", [folder("demo", { path: "/Users/demo" })]),
      );
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await user.click(await screen.findByText("Users"));
    await screen.findByText("demo");
    await user.click(rescanOf("Macintosh HD"));
    expect(fake.callsTo("RescanDrive")).toEqual([["/"]]);
    expect(rescanOf("Macintosh HD")).toBeDisabled();
    await fake.emit("scan:progress", progress());
    await fake.emit("scan:contents", partial);
    // Still in /Users: the live top-folder listings do not move the user.
    expect(screen.getByText("demo")).toBeInTheDocument();
    expect(statusLine()).toHaveTextContent("Scanning...");
  });

  it("logs failures to start and ends the scanning state", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.fail("ScanFolder", "file does not exist").fail("RescanDrive", "nope");
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Scan failed:", "file does not exist"),
    );
    expect(rescanOf("Macintosh HD")).toBeEnabled();
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    await user.click(rescanOf("Backup"));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Rescan failed:", "nope"),
    );
  });

  it("keeps another volume's live listings out of the selected one", async () => {
    const user = userEvent.setup();
    // Backup is being scanned in the background while the user looks at the finished root.
    fake.answer("ScanFolder", (path: unknown) => (path === "/" ? top : null));
    await startUpToDate();
    await user.click(selectOf("Backup"));
    await user.click(selectOf("Macintosh HD"));
    await screen.findByText("Applications");
    await fake.emit(
      "scan:progress",
      progress({ drivePath: "/Volumes/Backup" }),
    );
    await fake.emit("scan:contents", backupTop);
    expect(screen.queryByText("Photos")).toBeNull();
    expect(statusLine()).toHaveTextContent(
      "Ready — 2 folders, 0 files, 245 GB",
    );
    // The background scan still shows on its own card.
    expect(rescanOf("Backup")).toBeDisabled();
  });

  it("labels by platform inside the main view", async () => {
    const user = userEvent.setup();
    fake.answer("GetPlatform", "linux").answer("ScanFolder", top);
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await user.pointer({
      keys: "[MouseRight]",
      target: await screen.findByText("Users"),
    });
    expect(
      screen.getByRole("menuitem", { name: "Show in File Manager" }),
    ).toBeInTheDocument();
    await user.keyboard("{Escape}");
    // The root crumb is the volume's own name, as the volume list gives it.
    expect(
      within(screen.getByRole("navigation")).getByRole("button").textContent,
    ).toBe("Macintosh HD");
  });

  it("names the root crumb after the volume, also when the platform is unknown", async () => {
    const user = userEvent.setup();
    fake
      .answer("GetDrives", [{ ...root, name: "Computer" }])
      .fail("GetPlatform", "no answer")
      .answer("ScanFolder", top);
    fake.hold("CheckAndApplyUpdate");
    render(<MainWindow />);
    await fake.emit("update:status", "up-to-date");
    await user.click(await screen.findByText("Computer"));
    await screen.findByText("Applications");
    expect(
      within(screen.getByRole("navigation")).getByRole("button").textContent,
    ).toBe("Computer");
  });

  it("takes in a burst of scan events once, the latest of each kind", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    fake.deliver("scan:progress", progress({ itemsScanned: 1 }));
    fake.deliver("scan:contents", partial);
    fake.deliver("scan:progress", progress({ itemsScanned: 777 }));
    fake.deliver("scan:contents", top);
    await waitFor(() =>
      expect(statusLine()).toHaveTextContent("Scanning... 777 items"),
    );
    expect(await screen.findByText("Applications")).toBeInTheDocument();
  });

  it("clears the spinner when a rescan is refused", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.answer("ScanFolder", top).fail("RescanDrive", "busy");
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    await screen.findByText("Applications");
    await user.click(rescanOf("Macintosh HD"));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Rescan failed:", "busy"),
    );
    expect(rescanOf("Macintosh HD")).toBeEnabled();
    expect(statusLine()).not.toHaveTextContent("Scanning...");
    expect(screen.queryByRole("button", { name: "Cancel scan" })).toBeNull();
  });

  it.each([
    ["no scan runs any more", "", false],
    ["the scan still runs", "/", true],
  ])(
    "after a refused cancel, when %s, shows the Cancel button: %s",
    async (_case, running, keepsCancel) => {
      const user = userEvent.setup();
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      fake.fail("CancelScan", "refused").answer("ScanningDrive", running);
      await startUpToDate();
      await user.click(selectOf("Macintosh HD"));
      await fake.emit("scan:progress", progress());
      await user.click(screen.getByRole("button", { name: "Cancel scan" }));
      await waitFor(() =>
        expect(error).toHaveBeenCalledWith("Cancel failed:", "refused"),
      );
      if (keepsCancel) {
        expect(
          screen.getByRole("button", { name: "Cancel scan" }),
        ).toBeInTheDocument();
      } else {
        await waitFor(() =>
          expect(
            screen.queryByRole("button", { name: "Cancel scan" }),
          ).toBeNull(),
        );
        expect(rescanOf("Macintosh HD")).toBeEnabled();
      }
    },
  );
});

describe("imported scans", () => {
  const imported = {
    path: "/srv/far",
    imported: true as const,
    scanTime: 1700000000,
    progname: "ncdu",
    progver: "1.18",
    entries: 3,
    size: 4096,
    diskActions: false,
  };
  const farTop = listing("/srv/far", [
    entry({ name: "report.txt", path: "/srv/far/report.txt", size: 4096 }),
  ]);

  it("browses an imported scan from its card, with the disk actions of its rows off", async () => {
    const user = userEvent.setup();
    fake
      .answer("GetImportedScans", [imported])
      .answer("ScanFolder", farTop)
      .install();
    await startUpToDate();
    const card = (await screen.findByText("/srv/far")).closest<HTMLElement>(
      "[data-slot=imported-scan-card]",
    )!;
    expect(within(card).getByText("Imported")).toBeInTheDocument();
    await user.click(card);
    expect(fake.callsTo("ScanFolder")).toEqual([["/srv/far"]]);
    const row = (await screen.findByText("report.txt")).closest("tr")!;
    await user.pointer({ keys: "[MouseRight]", target: row });
    const menu = await screen.findByRole("menu");
    const item = (name: string) => within(menu).getByRole("menuitem", { name });
    expect(item("Open")).toHaveAttribute("data-disabled");
    expect(item("Show in Finder")).toHaveAttribute("data-disabled");
    expect(item("Move to Trash")).toHaveAttribute("data-disabled");
    expect(item("Copy Path")).not.toHaveAttribute("data-disabled");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await user.dblClick(row);
    expect(fake.callsTo("OpenFile")).toEqual([]);
  });
  it("shows two exports of one folder as two cards, each with its date, and browses the one chosen", async () => {
    const user = userEvent.setup();
    const older = { ...imported, id: "import-1", scanTime: 1700000000 };
    const newer = {
      ...imported,
      id: "import-2",
      scanTime: 1702600000,
      size: 8192,
    };
    const tops: Record<string, ReturnType<typeof listing>> = {
      "import-1": farTop,
      "import-2": listing("/srv/far", [
        entry({ name: "today.txt", path: "/srv/far/today.txt", size: 8192 }),
      ]),
    };
    fake
      .answer("GetImportedScans", [older, newer])
      .answer("OpenImportedScan", (id: unknown) => tops[String(id)])
      .answer("SelectDrive", null)
      .install();
    await startUpToDate();
    const cards = await screen.findAllByText("/srv/far");
    expect(cards).toHaveLength(2);
    const [first, second] = cards.map((c) =>
      c.closest<HTMLElement>("[data-slot=imported-scan-card]")!,
    );
    const dateOf = (card: HTMLElement) =>
      card.querySelector("[data-slot=imported-date]")!.textContent;
    expect(dateOf(first)).toBe(
      `Scanned ${formatDate(new Date(1700000000 * 1000).toISOString(), "en")}`,
    );
    expect(dateOf(second)).toBe(
      `Scanned ${formatDate(new Date(1702600000 * 1000).toISOString(), "en")}`,
    );

    await user.click(second);
    expect(await screen.findByText("today.txt")).toBeInTheDocument();
    expect(second).toHaveAttribute("aria-current", "true");
    expect(first).not.toHaveAttribute("aria-current");
    await user.click(first);
    expect(await screen.findByText("report.txt")).toBeInTheDocument();
    expect(screen.queryByText("today.txt")).toBeNull();
    expect(first).toHaveAttribute("aria-current", "true");
    expect(second).not.toHaveAttribute("aria-current");
    expect(fake.callsTo("OpenImportedScan")).toEqual([
      ["import-2"],
      ["import-1"],
    ]);
    // The path alone no longer tells them apart: no scan is asked for by it.
    expect(fake.callsTo("ScanFolder")).toEqual([]);
    expect(fake.callsTo("SelectDrive").at(-1)).toEqual(["/srv/far"]);
  });
  it("shows a scan imported from the window's menu at once and tells the backend the selected card", async () => {
    const user = userEvent.setup();
    fake.answer("ScanFolder", farTop).answer("SelectDrive", null).install();
    await startUpToDate();
    await waitFor(() => expect(fake.callsTo("SelectDrive")).toEqual([[""]]));
    expect(screen.queryByText("/srv/far")).toBeNull();

    fake.answer("GetImportedScans", [imported]);
    fake.deliver("scan:imported", imported);
    const card = (await screen.findByText("/srv/far")).closest<HTMLElement>(
      "[data-slot=imported-scan-card]",
    )!;
    await user.click(card);
    await waitFor(() =>
      expect(fake.callsTo("SelectDrive")).toEqual([[""], ["/srv/far"]]),
    );
  });
});

describe("folders that could not be read", () => {
  it("lists them from the status line, each a click away, and an opened one says why", async () => {
    const user = userEvent.setup();
    await startUpToDate();
    await user.click(selectOf("Macintosh HD"));
    fake.answer("GetUnreadableFolders", [
      { path: "/Locked", reason: "Permission denied" },
      { path: "/Users/ana/Broken", reason: "Input/output error" },
    ]);
    fake.answer("GetFolderListing", (path: unknown) =>
      listing(String(path), null, {
        unreadableReason:
          path === "/Locked" ? "Permission denied" : "Input/output error",
      }),
    );
    await fake.emit(
      "scan:progress",
      progress({ isComplete: true, currentPath: "", unreadableFolders: 2 }),
    );
    await fake.emit(
      "scan:contents",
      listing("/", [
        folder("Locked", { path: "/Locked", isUnreadable: true }),
        folder("Users", { path: "/Users", size: 10 }),
      ]),
    );
    await user.click(
      screen.getByRole("button", { name: "Folders that could not be read: 2" }),
    );
    const list = await screen.findByRole("alertdialog");
    expect(fake.callsTo("GetUnreadableFolders")).toEqual([["/"]]);
    expect(within(list).getByText("Permission denied")).toBeInTheDocument();
    await user.click(within(list).getByText("/Users/ana/Broken"));
    expect(
      await screen.findByText("This folder could not be read"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("The system said: Input/output error"),
    ).toBeInTheDocument();
    expect(screen.queryByText("This folder is empty")).toBeNull();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(fake.callsTo("GetFolderListing")).toContainEqual([
      "/Users/ana/Broken",
    ]);
  });
});
