// Scanning what the user chooses: a folder of the fixture volume picked in the page's folder
// field (with completion of the folders below what is typed) gets a card of its own in a
// "Folders" group beside the volumes. A node_modules folder inside it, left out by a pattern set
// in the exclusions panel, stays listed, marked "Excluded" with its pattern, counts in no total,
// and is never read (its access time, set older than its modification time, would move with
// any read of it); "Scan without exclusions" reads and counts it once. A path that is not a
// folder and a pattern that cannot be parsed are refused and change nothing. After a restart on
// the same config folder, the folder's card and the pattern are offered again, from a file only
// its owner may read. The page saves the folder's scan as a download of its export.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { BLOCK } from "../lib/fixture.js";
import { insideNamespace, startBackend, stopBackend } from "../lib/backend.js";
import { openBrowser } from "../lib/browser.js";
import { rowCells, rowNames, screenshot, sizeText, statusLeft, ui } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const PROJECTS = "/mnt/fixture/projects";
const MODULES_BYTES = 1024 * 1024;
const EXTRA = [
  { name: "projects/app/main.js", bytes: BLOCK },
  { name: "projects/node_modules/left-pad/index.js", bytes: MODULES_BYTES },
];
// projects and app hold a block each of their own, main.js one more.
const COUNTED = 3 * BLOCK;
// node_modules and left-pad hold a block each of their own.
const WITH_MODULES = COUNTED + 2 * BLOCK + MODULES_BYTES;

describe("scanning a chosen folder, with exclusions", { timeout: 300_000 }, () => {
  let config;
  let backend;
  let browser;
  let page;
  let $;

  const start = async () => {
    backend = await startBackend({ extraFiles: EXTRA, env: { XDG_CONFIG_HOME: config } });
    browser = await openBrowser(backend.address);
    page = browser.page;
    $ = ui(page);
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
  };
  const stop = async () => {
    await browser?.close();
    browser = null;
    if (backend) await stopBackend(backend);
    backend = null;
  };

  const folderCards = () => page.locator('[data-slot="folder-card"]');
  const modulesOnDisk = () => insideNamespace(backend, `${PROJECTS}/node_modules`);
  const exclusionsPanel = () => page.locator('[data-slot="exclusions-panel"]');
  const openExclusions = async () => {
    if ((await exclusionsPanel().getAttribute("open")) === null)
      await exclusionsPanel().locator("summary").click();
  };

  before(async () => {
    config = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-choose-config-"));
    await start();
  });

  after(async () => {
    await stop();
    if (config) fs.rmSync(config, { recursive: true, force: true });
  });

  test("a pattern set in the panel is kept; one that cannot be parsed is refused", async () => {
    await openExclusions();
    const field = page.getByLabel("Pattern to leave out");
    await field.fill("node_modules");
    await field.press("Enter");
    await exclusionsPanel().getByText("node_modules", { exact: true }).waitFor();

    await field.fill("[oops");
    await field.press("Enter");
    const alert = page.locator('[data-slot="exclusions-error"]');
    await alert.waitFor();
    assert.equal(
      await alert.textContent(),
      'This pattern cannot be used: cannot use the pattern "[oops": [ without its ]',
    );
    assert.deepEqual(await exclusionsPanel().locator("li code").allTextContents(), [
      "node_modules",
    ]);
  });

  test("a folder typed in the field, with completion, gets a card beside the volumes", async () => {
    // Older than its own change: any read of the folder from now on moves its access time.
    fs.utimesSync(modulesOnDisk(), new Date("2000-01-01"), new Date("2001-01-01"));
    const atimeBefore = fs.statSync(modulesOnDisk()).atimeMs;

    await page.getByRole("button", { name: "Scan Folder…" }).click();
    const field = page.getByLabel("Folder to scan");
    await field.fill("/mnt/fixture/pro");
    const offered = page.getByRole("list", { name: "Folders in /mnt/fixture" });
    await offered.getByRole("button", { name: "projects", exact: true }).click();
    assert.equal(await field.inputValue(), `${PROJECTS}/`);
    await field.press("Enter");

    const card = folderCards().filter({ has: page.getByText(PROJECTS, { exact: true }) });
    await card.waitFor();
    assert.equal(await folderCards().count(), 1);
    assert.ok((await $.cards.count()) >= 2, "the volumes' cards stay beside it");
    assert.equal(await card.getAttribute("data-state"), "selected");

    await eventually(async () => assert.deepEqual(await rowNames(page), ["app", "node_modules"]));
    const mark = $.row("node_modules").locator('[data-slot="excluded-mark"]');
    await eventually(async () => assert.equal(await mark.count(), 1));
    assert.equal(
      await mark.getAttribute("title"),
      "Left out by the pattern node_modules: not opened, not counted",
    );
    assert.equal((await rowCells($.row("node_modules")))[1], "0 B");
    await eventually(async () =>
      assert.match((await statusLeft(page)) ?? "", new RegExp(`${sizeText(COUNTED)}$`)),
    );
    await screenshot(page, "choose-folder");
    assert.equal(fs.statSync(modulesOnDisk()).atimeMs, atimeBefore, "node_modules was read");
    await eventually(async () => assert.equal(await card.getByText("Scanned").count(), 1));
  });

  test("the page saves the folder's scan as a download of its export", async () => {
    const link = page.getByRole("link", { name: "Save scan…" });
    await link.waitFor();
    const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
    assert.equal(download.suggestedFilename(), "projects-scan.json");
    const saved = JSON.parse(fs.readFileSync(await download.path(), "utf8"));
    assert.equal(saved[0], 1);
    const top = saved[3];
    assert.equal(top[0].name, PROJECTS);
    const modules = top.find((e) => Array.isArray(e) && e[0].name === "node_modules");
    assert.deepEqual(modules, [{ name: "node_modules", excluded: "pattern" }]);
  });

  test("a path that is not a folder is refused and changes nothing", async () => {
    await page.getByRole("button", { name: "Scan Folder…" }).click();
    const field = page.getByLabel("Folder to scan");
    await field.fill("/mnt/fixture/big.iso");
    await field.press("Enter");
    const alert = page.locator('[data-slot="folder-picker-error"]');
    await alert.waitFor();
    assert.equal(
      await alert.textContent(),
      "Could not scan this folder: cannot scan /mnt/fixture/big.iso: not a folder",
    );
    assert.equal(await folderCards().count(), 1);
    assert.deepEqual(await rowNames(page), ["app", "node_modules"]);
    await page.getByRole("button", { name: "Close", exact: true }).click();
  });

  test("a scan without exclusions reads and counts the folder, once", async () => {
    const atimeBefore = fs.statSync(modulesOnDisk()).atimeMs;
    await openExclusions();
    await page.getByRole("button", { name: "Scan without exclusions" }).click();
    await eventually(async () =>
      assert.match((await statusLeft(page)) ?? "", new RegExp(`${sizeText(WITH_MODULES)}$`)),
    );
    assert.equal(await $.row("node_modules").locator('[data-slot="excluded-mark"]').count(), 0);
    assert.notEqual(fs.statSync(modulesOnDisk()).atimeMs, atimeBefore, "the check can see a read");
    // The pattern stays set for the scans after it.
    assert.deepEqual(await exclusionsPanel().locator("li code").allTextContents(), [
      "node_modules",
    ]);
  });

  test("the folder and the pattern are offered again after a restart", async () => {
    await stop();
    const file = path.join(config, "orvane-brimlow", "settings.json");
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")), {
      exclusions: ["node_modules"],
      recentFolders: [PROJECTS],
    });

    await start();
    const card = folderCards().filter({ has: page.getByText(PROJECTS, { exact: true }) });
    await card.waitFor();
    await card.getByText("Not scanned yet").waitFor();
    await openExclusions();
    assert.deepEqual(await exclusionsPanel().locator("li code").allTextContents(), [
      "node_modules",
    ]);
    // Scanned again from its card, under the kept pattern.
    await card.locator('[data-slot="folder-select"]').click();
    await eventually(async () =>
      assert.equal(await $.row("node_modules").locator('[data-slot="excluded-mark"]').count(), 1),
    );
  });
});
