// A scan made elsewhere, browsed here: `ncdu -o` exports a small tree, the tree is removed (so
// it is not on this machine any more), and orvane-brimlow-web --open shows the export as a card
// of its own that browses like a scanned volume, with its rows' disk actions off. A broken
// export given beside it costs one line on standard error and nothing more. A second export,
// uploaded from the page's own button, shows as a card of its own at once; a broken upload is
// named under the button.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useSession } from "../lib/session.js";
import { rowNames, screenshot, sizeText, summaryLine } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

describe("an imported scan", { timeout: 180_000 }, () => {
  let work;
  let root;
  let second;
  let secondScan;
  let backend;
  let page;
  let $;
  let opened; // what --open names: a broken export, then a good one

  before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-import-"));
    root = path.join(work, "far-away");
    fs.mkdirSync(path.join(root, "projects", "alpha"), { recursive: true });
    fs.writeFileSync(path.join(root, "projects", "alpha", "data.bin"), Buffer.alloc(64 * 1024, 1));
    fs.writeFileSync(path.join(root, "projects", "plan.txt"), "plan\n");
    fs.writeFileSync(path.join(root, "notes.txt"), Buffer.alloc(8 * 1024, 2));
    const scan = path.join(work, "scan.json");
    execFileSync("ncdu", ["-0", "-o", scan, root], { stdio: "ignore" });
    fs.rmSync(root, { recursive: true });
    second = path.join(work, "second-site");
    fs.mkdirSync(path.join(second, "logs"), { recursive: true });
    fs.writeFileSync(path.join(second, "logs", "old.log"), Buffer.alloc(16 * 1024, 3));
    secondScan = path.join(work, "second.json");
    execFileSync("ncdu", ["-0", "-o", secondScan, second], { stdio: "ignore" });
    fs.rmSync(second, { recursive: true });
    const broken = path.join(work, "broken.json");
    fs.writeFileSync(broken, fs.readFileSync(scan, "utf8").slice(0, 60));
    opened = [broken, scan];
  });

  const session = useSession({ backend: () => ({ args: ["--open", ...opened] }) });
  before(async () => {
    ({ backend, page, $ } = session);
    await page.goto(backend.address);
  });

  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test("the broken file is named on one line with its byte offset", () => {
    const errors = backend.output.filter((line) => line.startsWith("Error:"));
    assert.equal(errors.length, 1, backend.output.join("\n"));
    assert.match(errors[0], /^Error: cannot open scan .*broken\.json: .* at byte \d+$/);
  });

  test("shows the export as its own card and browses it", async () => {
    // The main view shows once the update check (offline here) has failed.
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    const card = page.locator('[data-slot="imported-scan-card"]');
    await card.waitFor();
    assert.equal(await card.count(), 1);
    assert.equal(await card.locator('[data-slot="imported-scan-path"]').textContent(), root);
    assert.equal(await card.locator('[data-slot="imported-badge"]').textContent(), "Imported");
    assert.match(await card.locator('[data-slot="imported-date"]').textContent(), /^Scanned /);
    assert.equal(await card.locator('[data-slot="imported-not-here"]').count(), 1);

    await card.click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["projects", "notes.txt"]));
    await $.row("projects").click();
    await eventually(async () => assert.deepEqual(await rowNames(page), ["alpha", "plan.txt"]));
    await screenshot(page, "imported-scan");

    // Not on this machine: the row menu keeps Copy Path and turns the disk actions off.
    await $.row("plan.txt").click({ button: "right" });
    await $.menu.waitFor();
    for (const label of ["Open", "Show in File Manager", "Move to Trash"]) {
      assert.equal(await $.menuItem(label).getAttribute("data-disabled"), "", label);
    }
    assert.equal(await $.menuItem("Copy Path").getAttribute("data-disabled"), null);
    await page.keyboard.press("Escape");
  });

  test("an uploaded export shows as a card at once; a broken one is named", async () => {
    const input = page.locator('[data-slot="upload-scan-input"]');
    await input.setInputFiles(path.join(work, "broken.json"));
    const alert = page.locator('[data-slot="upload-scan-error"]');
    await alert.waitFor();
    // What the file is not, in the user's words, then the reader's own words for the curious.
    assert.match(
      await alert.textContent(),
      /^broken\.json is not a whole scan file: it ends too early \(unexpected end of file.* at byte \d+\)$/,
    );

    await input.setInputFiles(secondScan);
    const card = page
      .locator('[data-slot="imported-scan-card"]')
      .filter({ has: page.locator('[data-slot="imported-scan-path"]', { hasText: second }) });
    await card.waitFor();
    assert.equal(await page.locator('[data-slot="imported-scan-card"]').count(), 2);
    // The new card is selected and browsed.
    await eventually(async () => assert.deepEqual(await rowNames(page), ["logs"]));
    assert.equal(await card.getAttribute("data-state"), "selected");
  });
});

// Last month's export of a folder and today's, opened together: two cards of the same folder,
// each dated by its own export and holding its own figures (du's when the export was made),
// and choosing either browses its own tree.
describe("two exports of one folder", { timeout: 180_000 }, () => {
  let work;
  let root;
  const exports = []; // [{file, size, rows, year}] in --open order
  let page;

  before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-import-twice-"));
    root = path.join(work, "site");
    fs.mkdirSync(path.join(root, "logs"), { recursive: true });
    fs.writeFileSync(path.join(root, "logs", "old.log"), Buffer.alloc(16 * 1024, 3));
    const exportNow = (name) => {
      const file = path.join(work, name);
      execFileSync("ncdu", ["-0", "-o", file, root], { stdio: "ignore" });
      const out = execFileSync("du", ["-sx", "--block-size=1", root], { encoding: "utf8" });
      return { file, size: Number(out.split("\t")[0]) };
    };
    // The older export says it was made in November 2023, as ncdu's header does.
    const older = exportNow("last-month.json");
    const doc = JSON.parse(fs.readFileSync(older.file, "utf8"));
    doc[2].timestamp = 1700000000;
    fs.writeFileSync(older.file, JSON.stringify(doc));
    exports.push({ ...older, rows: ["logs"], year: "2023" });
    fs.writeFileSync(path.join(root, "today.bin"), Buffer.alloc(256 * 1024, 4));
    exports.push({
      ...exportNow("today.json"),
      rows: ["logs", "today.bin"],
      year: String(new Date().getFullYear()),
    });
    assert.notEqual(exports[0].size, exports[1].size);
  });

  const session = useSession({
    backend: () => ({ args: exports.flatMap((e) => ["--open", e.file]) }),
  });
  before(async () => {
    ({ page } = session);
    await page.goto(session.backend.address);
  });

  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test("each export is a card of its own with its date and figures, and browses its own tree", async () => {
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    const cards = page.locator('[data-slot="imported-scan-card"]');
    await eventually(async () => assert.equal(await cards.count(), 2));
    for (const [i, e] of exports.entries()) {
      const card = cards.nth(i);
      assert.equal(await card.locator('[data-slot="imported-scan-path"]').textContent(), root);
      const date = await card.locator('[data-slot="imported-date"]').textContent();
      assert.match(date, new RegExp(`^Scanned .*${e.year}`));
      assert.match(await card.textContent(), new RegExp(`${sizeText(e.size)} · \\d+ items`));
    }
    // Either one, then the other, then the first again: each shows its own rows and total.
    for (const i of [1, 0, 1]) {
      const e = exports[i];
      await cards.nth(i).click();
      await eventually(async () => assert.deepEqual(await rowNames(page), e.rows));
      assert.equal(await cards.nth(i).getAttribute("data-state"), "selected");
      assert.equal(await cards.nth(1 - i).getAttribute("data-state"), null);
      await summaryLine(page, /—/).waitFor();
      assert.match(
        await summaryLine(page, /—/).textContent(),
        new RegExp(`— ${sizeText(e.size)}$`),
      );
    }
  });
});
