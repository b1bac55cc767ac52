// Scans kept between runs. A first run scans the fixture volume and keeps the scan in its data
// folder; a second run with the same data folder shows that scan at once, dated, and "Scan now"
// scans afresh. Files changed on the volume between the two scans show in the Change column and
// in the What changed view with their exact figures; Forget removes kept scans (their files
// too); a kept file cut short is refused with its name and byte offset in the status line, and
// the volume is scanned as if nothing had been kept.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { insideNamespace, startBackend, stopBackend } from "../lib/backend.js";
import { openBrowser } from "../lib/browser.js";
import { BLOCK } from "../lib/fixture.js";
import { rowCells, rowNames, sizeText, statusLeft, ui } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const FIXTURE = "/mnt/fixture";
const MINUS = "\u2212";

/** A change as the Change column writes it: "+12 KB", "−5.0 MB". */
const changeText = (bytes) =>
  bytes === 0 ? "0 B" : `${bytes > 0 ? "+" : MINUS}${sizeText(Math.abs(bytes))}`;

/** When a scan was made as the page writes it (the browser runs at UTC, in US English). */
const scanTimeText = (seconds) =>
  new Intl.DateTimeFormat("en-US", {
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
    timeZone: "UTC",
  }).format(seconds * 1000);

describe("kept scans", { timeout: 300_000 }, () => {
  let data;
  let backend;
  let browser;
  let page;
  let $;
  let firstScan;

  const scansFolder = () => path.join(data, "orvane-brimlow", "scans");
  const keptFiles = () => (fs.existsSync(scansFolder()) ? fs.readdirSync(scansFolder()) : []);

  async function run() {
    if (browser) await browser.close();
    if (backend) await stopBackend(backend);
    backend = await startBackend({ env: { XDG_DATA_HOME: data } });
    browser = await openBrowser(backend.address);
    page = browser.page;
    $ = ui(page);
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
  }

  const keptScans = () => page.evaluate((root) => window.go.main.App.GetKeptScans(root), FIXTURE);

  async function scanFinished() {
    await eventually(async () => assert.match((await statusLeft(page)) ?? "", /^Ready — /), {
      timeoutMs: 60_000,
    });
  }

  before(async () => {
    data = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-kept-"));
  });

  after(async () => {
    await browser?.close();
    if (backend) await stopBackend(backend);
    if (data) fs.rmSync(data, { recursive: true, force: true });
  });

  test("a first run keeps its finished scan, readable by the user alone", async () => {
    await run();
    assert.equal(await $.card(FIXTURE).locator('[data-slot="drive-kept"]').count(), 0);
    await $.card(FIXTURE).locator('[data-slot="drive-select"]').click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("big.iso")));
    await scanFinished();
    await eventually(() => assert.equal(keptFiles().length, 1), { timeoutMs: 30_000 });
    assert.equal(fs.statSync(scansFolder()).mode & 0o777, 0o700);
    assert.equal(fs.statSync(path.join(scansFolder(), keptFiles()[0])).mode & 0o777, 0o600);
    [firstScan] = await keptScans();
    assert.equal(firstScan.root, FIXTURE);
  });

  test("a second run shows that scan at once, with its date, until Scan now", async () => {
    await run();
    const date = scanTimeText(firstScan.scannedAt);
    const card = $.card(FIXTURE);
    assert.equal(await card.locator('[data-slot="drive-kept"]').textContent(), `Scanned ${date}`);
    await card.locator('[data-slot="drive-select"]').click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("big.iso")));
    await eventually(async () =>
      assert.equal(
        (await $.statusBar.locator('[data-slot="status-kept"]').textContent())?.trim(),
        `From the scan of ${date} — Scan now`,
      ),
    );
    // Opened, not scanned: the status line never showed a scan of it.
    assert.match((await statusLeft(page)) ?? "", /^Ready — /);
  });

  test("changes made between two scans show in the Change column and in What changed", async () => {
    // In the second run's volume: a new file, a grown one, a removed file and a removed folder.
    const onVolume = (p) => insideNamespace(backend, path.join(FIXTURE, p));
    fs.writeFileSync(onVolume("media/added.bin"), Buffer.alloc(8 * BLOCK, 0x41));
    fs.appendFileSync(onVolume("docs/notes.md"), Buffer.alloc(3 * BLOCK, 0x42));
    fs.rmSync(onVolume("big.iso"));
    fs.rmSync(onVolume("with spaces"), { recursive: true });

    await $.statusBar.getByRole("button", { name: "Scan now" }).click();
    await scanFinished();
    await eventually(async () => assert.equal(await $.header(/Change/).count(), 1));

    const change = async (name) => (await rowCells($.row(name)))[2];
    await eventually(async () => {
      assert.equal(await change("media"), changeText(8 * BLOCK));
      assert.equal(await change("docs"), changeText(3 * BLOCK));
      assert.equal(await change("big.iso"), "gone");
      assert.equal(await change("with spaces"), "gone");
    });
    // The gone entries are the end of the folder, greyed.
    const names = await rowNames(page);
    assert.deepEqual(names.slice(-2).sort(), ["big.iso", "with spaces"]);
    assert.match((await $.row("big.iso").getAttribute("class")) ?? "", /italic/);

    await $.row("media").click();
    await eventually(async () => assert.equal(await change("added.bin"), "new"));
    await $.back.click();

    await page.getByRole("button", { name: "What changed" }).click();
    const rowsOf = (slot) =>
      page
        .locator(`[data-slot="${slot}"] [data-slot="change-row"]`)
        .evaluateAll((rows) =>
          rows.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent.trim())),
        );
    await eventually(async () => {
      const files = await rowsOf("changed-files");
      const byPath = Object.fromEntries(files.map(([p, ...rest]) => [p, rest]));
      assert.deepEqual(byPath[`${FIXTURE}/big.iso`], [sizeText(5 * 1024 * 1024), "", "gone"]);
      assert.deepEqual(byPath[`${FIXTURE}/media/added.bin`], ["", sizeText(8 * BLOCK), "new"]);
      assert.deepEqual(byPath[`${FIXTURE}/docs/notes.md`], [
        sizeText(2 * BLOCK),
        sizeText(5 * BLOCK),
        changeText(3 * BLOCK),
      ]);
      // Largest change first: the removed 5 MiB file leads.
      assert.equal(files[0][0], `${FIXTURE}/big.iso`);
      const folders = Object.fromEntries(
        (await rowsOf("changed-folders")).map(([p, ...rest]) => [p, rest]),
      );
      assert.equal(folders[`${FIXTURE}/media`]?.[2], changeText(8 * BLOCK));
      assert.equal(folders[`${FIXTURE}/with spaces`]?.[2], "gone");
    });
    assert.equal(
      (await page.locator('[data-slot="what-changed-since"]').textContent())?.trim(),
      `Since the scan of ${scanTimeText(firstScan.scannedAt)}`,
    );
  });

  test("Forget removes a kept scan and its file; Forget all removes every one", async () => {
    const list = page.locator('[data-slot="kept-scan"]');
    await eventually(async () => assert.equal(await list.count(), 2));
    assert.equal(keptFiles().length, 2);
    // Two scans a minute apart or less read the same date: the first run's is found by its id.
    const first = page.locator(`[data-slot="kept-scan"][data-id="${firstScan.id}"]`);
    await first
      .getByRole("button", { name: `Forget the scan of ${scanTimeText(firstScan.scannedAt)}` })
      .click();
    await eventually(async () => assert.equal(await list.count(), 1));
    assert.equal(keptFiles().length, 1);
    // Nothing is compared any more: the table has no Change column.
    await page.locator('[data-slot="what-changed-back"]').click();
    await eventually(async () => assert.equal(await $.header(/Change/).count(), 0));

    await page.getByRole("button", { name: "What changed" }).click();
    await page.getByRole("button", { name: "Forget all" }).click();
    await eventually(async () => assert.equal(await list.count(), 0));
    assert.deepEqual(keptFiles(), []);
  });

  test("a kept file cut short is refused by name and offset, and the volume is scanned", async () => {
    // A scan to damage: the one of this run, kept again by a fresh scan.
    await page.locator('[data-slot="what-changed-back"]').click();
    await $.rescan(FIXTURE).click();
    await scanFinished();
    await eventually(() => assert.equal(keptFiles().length, 1), { timeoutMs: 30_000 });
    const [name] = keptFiles();
    const file = path.join(scansFolder(), name);
    const whole = fs.readFileSync(file);
    fs.writeFileSync(file, whole.subarray(0, Math.floor(whole.length / 2)));

    await run();
    await $.card(FIXTURE).locator('[data-slot="drive-select"]').click();
    const notice = $.statusBar.locator('[data-slot="status-kept-notice"]');
    await eventually(async () =>
      assert.match(
        (await notice.textContent()) ?? "",
        new RegExp(
          `^The kept scan could not be opened: kept scan damaged: .*${name.replace(/[.]/g, "\\.")} at byte \\d+: .+`,
        ),
      ),
    );
    // The program goes on: the volume is scanned afresh (and that scan is kept), the refusal
    // said once; nothing was written outside the program's own folder.
    await eventually(async () => assert.ok((await rowNames(page)).includes("docs")), {
      timeoutMs: 60_000,
    });
    await scanFinished();
    assert.equal(await notice.count(), 1);
    assert.equal(backend.child.exitCode, null);
    assert.deepEqual(fs.readdirSync(data), ["orvane-brimlow"]);
  });
});
