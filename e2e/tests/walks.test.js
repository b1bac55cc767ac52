// A user's walks through the page in English, one after another in one browser against one
// orvane-brimlow-web, each checked on what the page shows (and, for the shell actions, on what
// reached the system: the stand-in tools' command lines, the Trash on the fixture volume).

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { insideNamespace, toolCalls } from "../lib/backend.js";
import { du, entriesOnDisk } from "../lib/disk.js";
import { LATIN1_NAME, LATIN1_NAME_ON_PAGE, MANY_FILES } from "../lib/fixture.js";
import {
  SHARE_COLOURS,
  USAGE_COLOURS,
  backgroundColour,
  crumbLabels,
  isDisabled,
  liveRowNames,
  namesBySize,
  percentText,
  rowCells,
  rowNames,
  screenshot,
  sizeText,
  statusLeft,
  summaryLine,
  usageColour,
  versionLabel,
} from "../lib/ui.js";
import { eventually, textBecomes } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

// The fixture's top folder: the entries the table shows, each with its items (direct children
// of a folder, empty for a file) and date. Sizes, and so the default order (size, largest
// first; folders before files), are what the volume says of each entry (du for a folder).
const TOP = [
  { name: "many", items: "5,000", modified: "Sep 20, 2023" },
  { name: "media", items: "2", modified: "Jun 15, 2022" },
  { name: "docs", items: "3", modified: "Mar 1, 2021" },
  { name: "with spaces", items: "1", modified: "Nov 5, 2019" },
  { name: "empty", items: "0", modified: "Jan 10, 2020" },
  { name: "lost+found", items: "0", modified: "Jan 2, 2018" },
  { name: "big.iso", items: "", modified: "Feb 29, 2024" },
  { name: LATIN1_NAME_ON_PAGE, items: "", modified: "Jul 4, 2017" },
];
const names = (list) => list.map((e) => e.name);

describe("a user's walks, in English", { timeout: 240_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;

  const session = useSession();
  before(async () => {
    ({ backend, browser, page, $ } = session);
  });

  const onDisk = (p) => insideNamespace(backend, path.posix.join(FIXTURE, p));
  // What the real du says an entry of the fixture takes: the tree's figure for it.
  const size = (p) => du(backend, path.posix.join(FIXTURE, p));
  /** The top folder's entries with their sizes on the volume, in the table's default order. */
  const top = () => {
    const onVolume = entriesOnDisk(backend, FIXTURE);
    return namesBySize(onVolume).map((name) => ({
      ...TOP.find((e) => e.name === name),
      ...onVolume.find((e) => e.name === name),
    }));
  };
  const ready = (folders, files) => `Ready — ${folders}, ${files}, ${sizeText(size(""))}`;
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const waitForTopListing = () =>
    eventually(async () => assert.deepEqual(await rowNames(page), names(top())));
  const goTop = async () => {
    await $.crumbs.first().click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
  };

  test("start: the update screen, then the main view once the offline update check fails", async () => {
    // The update check is held back until the update screen has been looked at; released, it
    // fails (no network here) and the main view takes over.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let asked;
    const updateAsked = new Promise((resolve) => (asked = resolve));
    const isCall = (url) => url.pathname === "/call";
    await page.route(isCall, async (route) => {
      if (route.request().postDataJSON()?.name === "updater.UpdateService.CheckAndApplyUpdate") {
        asked();
        await held;
      }
      await route.continue();
    });

    await page.goto(backend.address);
    await updateAsked;
    await textBecomes($.updateScreen, "Checking for updates…");
    assert.ok(await $.spinner.isVisible(), "the update screen shows its spinner");
    assert.equal(await $.statusBar.count(), 0, "no status bar under the update screen");
    assert.equal(await page.getByText("Drives").count(), 0, "no sidebar under the update screen");

    release();
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    assert.equal(await $.updateScreen.count(), 0);
    await page.unroute(isCall);

    // The token has become a cookie and left the address bar.
    assert.ok(!page.url().includes("token="), page.url());
    assert.equal(await statusLeft(page), "Select a drive to begin");
    await textBecomes(page.locator("footer > :last-child"), versionLabel());
    await textBecomes($.main, "Select a drive to view its contents");
  });

  test("the volume cards: names, paths, sizes, usage and bar colours", async () => {
    await eventually(async () => assert.equal(await $.cards.count(), 3));
    // "/" first, then the mount points in mount order; no network volumes here.
    const paths = await $.cards.evaluateAll((cards) =>
      cards.map((c) => c.querySelector(".truncate.text-xs")?.textContent),
    );
    assert.deepEqual(paths, ["/", "/mnt/fixture", "/mnt/spare"]);
    assert.equal(await page.getByRole("heading", { name: "Network Drives" }).count(), 0);

    const cardText = async (mountPath) => {
      const card = $.card(mountPath);
      const use = $.cardUse(mountPath);
      return {
        name: (await card.locator(".truncate.text-sm").textContent()).trim(),
        used: (await use.used.textContent()).trim(),
        free: (await use.free.textContent()).trim(),
        ofTotal: (await use.ofTotal.textContent()).trim(),
        colour: await backgroundColour(card.locator('[data-slot="indicator"]')),
        scannedMark: await card.locator('[data-icon="circle-check-big"]').count(),
      };
    };

    // The two fixture volumes' figures come from the file system itself, read here through the
    // program's own mount namespace; they do not change while the test runs.
    for (const [mountPath, name, fileSystem, colour] of [
      ["/mnt/fixture", "fixture", "ext4", USAGE_COLOURS.red],
      ["/mnt/spare", "spare", "tmpfs", USAGE_COLOURS.yellow],
    ]) {
      const st = fs.statfsSync(insideNamespace(backend, mountPath));
      const total = st.blocks * st.bsize;
      const used = (st.blocks - st.bfree) * st.bsize;
      const free = st.bavail * st.bsize;
      // Used, free and the reserve add up to the capacity; the share is of the capacity.
      const reserved = (st.bfree - st.bavail) * st.bsize;
      assert.equal(used + free + reserved, total);
      const usedPercent = (used / total) * 100;
      assert.equal(
        usageColour(usedPercent),
        colour,
        `${mountPath} is built to have a ${colour} bar`,
      );
      assert.deepEqual(await cardText(mountPath), {
        name,
        used: `${sizeText(used)} used`,
        free: `${sizeText(free)} free`,
        ofTotal: `${percentText(usedPercent)} of ${sizeText(total)} · ${fileSystem}`,
        colour,
        scannedMark: 0,
      });
      const reserveLine = $.card(mountPath).locator('[data-slot="drive-reserved"]');
      if (reserved > 0)
        assert.equal(await reserveLine.textContent(), `${sizeText(reserved)} reserved`);
      else assert.equal(await reserveLine.count(), 0);
    }

    // "/" is the machine's own disk, whose figures move while others work on it: its card must
    // read as one and colour its bar by the percentage it shows.
    const root = await cardText("/");
    assert.equal(root.name, "Computer");
    assert.match(root.used, /^\d+(\.\d)? [KMGTP]?B used$/);
    assert.match(root.free, /^\d+(\.\d)? [KMGTP]?B free$/);
    const m = /^(\d+\.\d)% of \d+(\.\d)? [KMGTP]?B · \S+$/.exec(root.ofTotal);
    assert.ok(m, root.ofTotal);
    assert.equal(root.colour, usageColour(Number(m[1])));
    assert.equal(root.scannedMark, 0);
  });

  test("select the fixture volume: the scan runs, then the ready line with its counts and size", async () => {
    const answer = page.waitForResponse(
      (r) =>
        r.url().endsWith("/call") && r.request().postDataJSON()?.name === "main.App.ScanFolder",
    );
    await $.card(FIXTURE).click();
    // Nothing was scanned yet: the call starts the scan and answers null, and the listing and
    // the end of the scan reach the page as events.
    assert.deepEqual(await (await answer).json(), { result: null });

    await eventually(async () =>
      assert.equal(await statusLeft(page), ready("6 folders", "2 files")),
    );
    await waitForTopListing();
    const total = size("");
    for (const entry of top()) {
      const [name, size, share, items, modified] = await rowCells($.row(entry.name));
      assert.deepEqual(
        { name, size, share, items, modified },
        {
          name: entry.name,
          size: sizeText(entry.size),
          share: percentText((entry.size / total) * 100),
          items: entry.items,
          modified: entry.modified,
        },
      );
    }
    assert.equal(await $.row("many").locator('[data-icon="folder"]').count(), 1);
    assert.equal(await $.row("big.iso").locator('[data-icon="file"]').count(), 1);
    // 68% of the volume: a red share bar; 17% a blue one.
    assert.equal(
      await backgroundColour($.row("many").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.red,
    );
    assert.equal(
      await backgroundColour($.row("big.iso").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.blue,
    );

    await textBecomes(
      summaryLine(page, /^\d+ folders?, /),
      `6 folders, 2 files — ${sizeText(total)}`,
    );
    assert.deepEqual(await crumbLabels(page), ["fixture"]);
    assert.ok(await isDisabled($.back), "nothing to go back to yet");
    assert.ok(await isDisabled($.forward));

    const card = $.card(FIXTURE);
    assert.equal(await card.getAttribute("data-state"), "selected");
    // The finished scan fetches the volume list again, which marks the volume as scanned.
    await eventually(async () =>
      assert.equal(
        await card.locator('[data-icon="circle-check-big"]').count(),
        1,
        "no scanned mark: the volume list fetched on the scan's final event said isScanned false",
      ),
    );
    assert.equal(await $.card("/").locator('[data-icon="circle-check-big"]').count(), 0);
    assert.ok(!(await isDisabled($.rescan(FIXTURE))));
    assert.deepEqual(browser.problems, []);
    await screenshot(page, "main-view");
  });

  test("enter folders, follow the crumbs, go back and forward", async () => {
    await $.row("docs").click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "docs"]));
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["reports", "notes.md", "readme.txt"]),
    );
    await textBecomes(
      summaryLine(page, /^\d+ folders?, /),
      `1 folder, 2 files — ${sizeText(size("docs"))}`,
    );
    // reports holds 82% of docs: red; notes.md 9%: blue.
    assert.equal(
      await backgroundColour($.row("reports").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.red,
    );
    assert.equal(
      await backgroundColour($.row("notes.md").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.blue,
    );
    assert.ok(!(await isDisabled($.back)));
    assert.ok(await isDisabled($.forward));

    await $.row("reports").click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["2023", "summary.txt"]));
    await $.row("2023").click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["q1.pdf", "q2.pdf"]));
    assert.deepEqual(await crumbLabels(page), ["fixture", "docs", "reports", "2023"]);
    // Name, size, share, items (none for a file); the date is the day the fixture was made.
    // The folder's own block is part of its total, so its files' shares add up to less.
    const q1 = 10 * 4096;
    const folder2023 = size("docs/reports/2023");
    assert.deepEqual((await rowCells($.row("q1.pdf"))).slice(0, 4), [
      "q1.pdf",
      sizeText(q1),
      percentText((q1 / folder2023) * 100),
      "",
    ]);
    await textBecomes(
      summaryLine(page, /^\d+ folders?, /),
      `0 folders, 2 files — ${sizeText(folder2023)}`,
    );

    await $.back.click();
    await eventually(async () =>
      assert.deepEqual(await crumbLabels(page), ["fixture", "docs", "reports"]),
    );
    await eventually(async () => assert.deepEqual(await rowNames(page), ["2023", "summary.txt"]));
    // The folder just left is highlighted again.
    assert.equal(await $.row("2023").getAttribute("data-state"), "selected");
    assert.ok(!(await isDisabled($.forward)));
    await $.back.click();
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["reports", "notes.md", "readme.txt"]),
    );
    await $.forward.click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["2023", "summary.txt"]));
    assert.deepEqual(await crumbLabels(page), ["fixture", "docs", "reports"]);

    // A crumb is a step forward in the history: the steps that were ahead are dropped.
    await $.crumbs.first().click();
    await waitForTopListing();
    assert.deepEqual(await crumbLabels(page), ["fixture"]);
    assert.ok(await isDisabled($.forward));
    await $.back.click();
    await eventually(async () =>
      assert.deepEqual(await crumbLabels(page), ["fixture", "docs", "reports"]),
    );
    await $.crumbs.nth(1).click();
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["reports", "notes.md", "readme.txt"]),
    );
    await goTop();

    await $.row("empty").click();
    await textBecomes($.main.getByText("This folder is empty"), "This folder is empty");
    await textBecomes(
      summaryLine(page, /^\d+ folders?, /),
      `0 folders, 0 files — ${sizeText(size("empty"))}`,
    );
    await goTop();

    await $.row("many").click();
    // Only the rows in view are drawn; the table announces all of them, and the last one is
    // reached with the keyboard.
    const table = page.getByRole("grid");
    await eventually(
      async () => assert.equal(await table.getAttribute("aria-rowcount"), String(MANY_FILES + 1)),
      { timeoutMs: 30_000 },
    );
    assert.ok((await $.rows.count()) < MANY_FILES);
    await textBecomes(
      summaryLine(page, /^\d+ folders?, /),
      `0 folders, 5,000 files — ${sizeText(size("many"))}`,
    );
    // Equal sizes keep the listing's order, which is by name.
    assert.deepEqual((await rowCells($.rows.first())).slice(0, 4), [
      "file-0000.dat",
      "4.0 KB",
      "0.0%",
      "",
    ]);
    await page.locator('[data-slot="folder-table"]').focus();
    await page.keyboard.press("End");
    const last = $.row("file-4999.dat");
    await last.waitFor();
    assert.equal(await last.getAttribute("aria-rowindex"), String(MANY_FILES + 1));
    assert.equal(await last.getAttribute("data-state"), "selected");
    await goTop();

    await $.row("with spaces").click();
    await eventually(async () =>
      assert.deepEqual(await crumbLabels(page), ["fixture", "with spaces"]),
    );
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["a file with spaces.txt"]),
    );
    await goTop();

    // movie.bin is 75% of media (red), song.bin 25% (yellow).
    await $.row("media").click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["movie.bin", "song.bin"]));
    assert.equal(
      await backgroundColour($.row("movie.bin").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.red,
    );
    assert.equal(
      await backgroundColour($.row("song.bin").locator('[data-slot="indicator"]')),
      SHARE_COLOURS.yellow,
    );
    await goTop();
    await waitForTopListing();
    assert.deepEqual(browser.problems, []);
  });

  test("sort by each column, folders always first", async () => {
    const sortedBy = async (title) => {
      const aria = await $.header(title).getAttribute("aria-sort");
      return { aria, names: await rowNames(page) };
    };
    const click = async (title, aria, expected) => {
      await $.header(title).click();
      await eventually(async () =>
        assert.deepEqual(await sortedBy(title), { aria, names: expected }),
      );
      // Only the sort column says how it sorts.
      for (const other of ["Name", "Size", "% of Parent", "Items", "Modified"]) {
        if (other !== title)
          assert.equal(await $.header(other).getAttribute("aria-sort"), null, other);
      }
    };
    assert.equal(await $.header("Size").getAttribute("aria-sort"), "descending");

    // By size, as du has it: equal sizes (lost+found's own blocks and "with spaces") keep the
    // listing's order in either direction.
    const entries = top();
    const foldersBySize = (direction) =>
      namesBySize(
        entries.filter((e) => e.folder),
        direction,
      );
    const folders = {
      name: ["docs", "empty", "lost+found", "many", "media", "with spaces"],
      size: foldersBySize("desc"),
      sizeUp: foldersBySize("asc"),
      items: ["many", "docs", "media", "with spaces", "empty", "lost+found"],
      itemsUp: ["empty", "lost+found", "with spaces", "media", "docs", "many"],
      modified: ["many", "media", "docs", "empty", "with spaces", "lost+found"],
    };
    const big = "big.iso";
    const latin = LATIN1_NAME_ON_PAGE;

    // A new column starts ascending for Name and descending for the others; a second click
    // on the same column turns it round.
    await click("Name", "ascending", [...folders.name, big, latin]);
    await click("Name", "descending", [...[...folders.name].reverse(), latin, big]);
    await click("Size", "descending", [...folders.size, big, latin]);
    await click("Size", "ascending", [...folders.sizeUp, latin, big]);
    await click("% of Parent", "descending", [...folders.size, big, latin]);
    await click("% of Parent", "ascending", [...folders.sizeUp, latin, big]);
    // Equal counts keep the listing's order (files all count 0), whichever the direction.
    await click("Items", "descending", [...folders.items, big, latin]);
    await click("Items", "ascending", [...folders.itemsUp, big, latin]);
    await click("Modified", "descending", [...folders.modified, big, latin]);
    await click("Modified", "ascending", [...[...folders.modified].reverse(), latin, big]);

    // Back to the default order for the walks that follow.
    await click("Size", "descending", names(top()));
  });

  test("the row menu: Open on a folder and a file, Show in File Manager, Copy Path", async () => {
    await $.row("docs").click({ button: "right" });
    await $.menu.waitFor();
    // A folder's menu also offers to read that folder again.
    assert.deepEqual(await $.menu.getByRole("menuitem").allTextContents(), [
      "Open",
      "Show in File Manager",
      "Copy Path",
      "Rescan Folder",
      "Move to Trash",
    ]);
    assert.equal(await $.menu.getByRole("separator").count(), 1);
    await screenshot(page, "row-menu");
    // A right click does not select the row.
    assert.equal(await $.row("docs").getAttribute("data-state"), null);

    // Open on a folder enters it inside the page; no program is started.
    await $.menuItem("Open").click();
    await $.menu.waitFor({ state: "detached" });
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "docs"]));
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["reports", "notes.md", "readme.txt"]),
    );
    assert.deepEqual(toolCalls(backend), []);
    await goTop();

    // Open on a file hands it to the desktop's opener; so does a double click.
    await $.row("big.iso").click({ button: "right" });
    await $.menuItem("Open").click();
    await eventually(() =>
      assert.deepEqual(toolCalls(backend), [["xdg-open", `${FIXTURE}/big.iso`]]),
    );
    await $.row("big.iso").dblclick();
    await eventually(() => assert.equal(toolCalls(backend).length, 2));
    assert.deepEqual(toolCalls(backend)[1], ["xdg-open", `${FIXTURE}/big.iso`]);

    // Show in File Manager asks the file manager over D-Bus to show the entry, as a file URI.
    await $.row("with spaces").click({ button: "right" });
    await $.menuItem("Show in File Manager").click();
    await eventually(() => assert.equal(toolCalls(backend).length, 3));
    assert.deepEqual(toolCalls(backend)[2], [
      "gdbus",
      "call",
      "--session",
      "--dest",
      "org.freedesktop.FileManager1",
      "--object-path",
      "/org/freedesktop/FileManager1",
      "--method",
      "org.freedesktop.FileManager1.ShowItems",
      "['file:///mnt/fixture/with%20spaces']",
      "",
    ]);

    // Copy Path puts the path, spaces and all, on the clipboard.
    await $.row("with spaces").click({ button: "right" });
    await $.menuItem("Copy Path").click();
    await eventually(async () => assert.equal(await clipboard(), `${FIXTURE}/with spaces`));
    await $.row("big.iso").click({ button: "right" });
    await $.menuItem("Copy Path").click();
    await eventually(async () => assert.equal(await clipboard(), `${FIXTURE}/big.iso`));

    // Escape closes the menu and does nothing else.
    await $.row("docs").click({ button: "right" });
    await $.menu.waitFor();
    await page.keyboard.press("Escape");
    await $.menu.waitFor({ state: "detached" });
    assert.equal(toolCalls(backend).length, 3);
    assert.deepEqual(await crumbLabels(page), ["fixture"]);
    assert.deepEqual(browser.problems, []);
  });

  test("Move to Trash: cancel keeps the entry, confirm moves it into the volume's Trash", async () => {
    const trashDir = onDisk(".Trash-0");

    await $.row("docs").click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.waitFor();
    assert.equal(await $.dialog.getByRole("heading").textContent(), "Move to Trash?");
    assert.equal(
      (await $.dialog.locator("p").textContent()).trim(),
      `Are you sure you want to move docs (${sizeText(size("docs"))}) to the Trash? ` +
        "This will move the entire folder and its contents.",
    );
    assert.deepEqual(await $.dialog.getByRole("button").allTextContents(), [
      "Cancel",
      "Move to Trash",
    ]);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Cancel");
    await screenshot(page, "delete-dialog");

    await page.keyboard.press("Escape");
    await $.dialog.waitFor({ state: "detached" });
    assert.ok(fs.existsSync(onDisk("docs/notes.md")));
    assert.ok(!fs.existsSync(trashDir), "nothing was moved");

    // A folder whose name has a space.
    await $.row("with spaces").click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.waitFor();
    await $.dialog.getByRole("button", { name: "Move to Trash" }).click();
    await $.dialog.waitFor({ state: "detached" });
    await eventually(() =>
      assert.ok(!fs.existsSync(onDisk("with spaces")), "gone from its folder"),
    );
    const moved = path.join(trashDir, "files", "with spaces", "a file with spaces.txt");
    assert.equal(fs.statSync(moved).size, 3 * 4096);
    assert.match(
      fs.readFileSync(path.join(trashDir, "info", "with spaces.trashinfo"), "utf8"),
      /^Path=.*with%20spaces$/m,
    );

    // The listing without it is on screen before the next row is picked. The rows are drawn
    // by position: a row found while the listing still changed is the place it stood in, which
    // became a hidden spare row when the listing shrank, and a click waited on it for ever.
    await eventually(async () => assert.ok(!(await rowNames(page)).includes("with spaces")));

    // A file whose name is not UTF-8: the exact bytes reach the Trash.
    await $.row(LATIN1_NAME_ON_PAGE).click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.waitFor();
    assert.equal(
      (await $.dialog.locator("p").textContent()).trim(),
      `Are you sure you want to move ${LATIN1_NAME_ON_PAGE} (16 KB) to the Trash?`,
    );
    await $.dialog.getByRole("button", { name: "Move to Trash" }).click();
    await $.dialog.waitFor({ state: "detached" });
    const trashed = () =>
      fs
        .readdirSync(Buffer.from(path.join(trashDir, "files")), {
          encoding: "buffer",
        })
        .map((b) => b.toString("hex"));
    await eventually(() =>
      assert.ok(trashed().includes(LATIN1_NAME.toString("hex")), trashed().join(" ")),
    );
    const topNames = fs
      .readdirSync(Buffer.from(onDisk("")), { encoding: "buffer" })
      .map((b) => b.toString("hex"));
    assert.ok(!topNames.includes(LATIN1_NAME.toString("hex")), "gone from its folder");

    // Both leave their folder at once; their bytes stay on the volume, in its Trash folder,
    // which the tree now holds: the total is still what du says of the volume.
    // Entries gone since the scan before are listed too, marked as gone, when it was kept.
    await eventually(async () => {
      const shown = await liveRowNames(page);
      assert.ok(shown.includes(".Trash-0"), shown.join(", "));
      assert.ok(!shown.includes("with spaces") && !shown.includes(LATIN1_NAME_ON_PAGE));
    });
    await eventually(async () =>
      assert.equal(await statusLeft(page), ready("6 folders", "1 file")),
    );
    assert.deepEqual(browser.problems, []);
  });

  test("rescan: the listing shows the volume as it is now", async () => {
    const trashSize = size(".Trash-0");

    await $.rescan(FIXTURE).click();
    await eventually(async () =>
      assert.equal(await statusLeft(page), ready("6 folders", "1 file")),
    );
    // Entries gone since the scan before are listed too, marked as gone, when it was kept.
    await eventually(async () => {
      const shown = await liveRowNames(page);
      assert.ok(shown.includes(".Trash-0"), shown.join(", "));
      assert.ok(
        !shown.includes("with spaces") && !shown.includes(LATIN1_NAME_ON_PAGE),
        shown.join(", "),
      );
    });
    assert.equal((await rowCells($.row(".Trash-0")))[1], sizeText(trashSize));
    assert.deepEqual(await crumbLabels(page), ["fixture"]);
    assert.ok(!(await isDisabled($.rescan(FIXTURE))));
    assert.deepEqual(browser.problems, []);
  });

  test("cancel a running scan of /", async () => {
    const root = $.card("/");
    await root.click();
    // The scan line: items, bytes and time so far, with a Cancel button.
    await textBecomes(
      page.locator("footer > :first-child"),
      /^Scanning\.\.\. [\d,]+ items \| \d+(\.\d)? [KMGTP]?B \| \d+:\d\d$/,
      {
        timeoutMs: 30_000,
      },
    );
    const cancel = $.statusBar.getByRole("button", { name: "Cancel" });
    assert.ok(await cancel.isVisible());
    // Only the card being scanned has its rescan button disabled and turning.
    assert.ok(await isDisabled($.rescan("/")));
    assert.equal(await root.locator("button .animate-spin").count(), 1);
    assert.ok(!(await isDisabled($.rescan(FIXTURE))));
    // The live listing of "/" fills the table.
    await eventually(async () => assert.ok((await rowNames(page)).includes("mnt")));
    assert.deepEqual(await crumbLabels(page), ["Computer"]);
    await screenshot(page, "scan-in-progress");

    await cancel.click();
    await eventually(async () => assert.equal(await cancel.count(), 0));
    // The partial listing stays, summed up in the ready line.
    assert.match(await statusLeft(page), /^Ready — [\d,]+ folders, [\d,]+ files, /);
    assert.ok((await rowNames(page)).includes("mnt"));
    assert.ok(!(await isDisabled($.rescan("/"))));
    // The backend has stopped scanning.
    await eventually(async () =>
      assert.equal(await page.evaluate(() => window.go.main.App.ScanningDrive()), ""),
    );
    assert.deepEqual(browser.problems, []);
  });
});
