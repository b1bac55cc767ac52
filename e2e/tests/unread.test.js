// What a scan could not read, or has not read yet, on the real backend: run as the user nobody,
// folders only root may read (lost+found, and one made so here) cannot be read, and the page
// says so in the folder and lists them; during a scan of "/", folders whose walk has not begun
// say "not yet scanned" instead of a size of 0 B.

import assert from "node:assert/strict";
import fs from "node:fs";
import { before, describe, test } from "node:test";
import { insideNamespace } from "../lib/backend.js";
import { crumbLabels, rowCells, rowNames, statusLeft } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

describe("what the scan could not read, or has not read yet", { timeout: 240_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;

  // On one processor: a scan of "/" takes long enough that the folders queued behind the
  // first ones are still waiting at its first live listing (on a fast idle machine every top
  // folder of "/" has begun before the first tick comes).
  const session = useSession({ backend: { asNobody: true, inside: ["taskset", "-c", "0"] } });
  before(async () => {
    ({ backend, browser, page, $ } = session);
    // Made unreadable to nobody before the scan; lost+found is so already.
    fs.chmodSync(insideNamespace(backend, `${FIXTURE}/docs/reports`), 0o700);
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
  });

  const unreadableText = (reason) => [
    "This folder could not be read",
    `The system said: ${reason}`,
  ];
  const shownUnreadable = async () =>
    (await page.locator('[data-slot="folder-unreadable"] p').allTextContents()).map((t) =>
      t.trim(),
    );

  test("an unreadable folder, opened, says so; the status line lists every such folder", async () => {
    await $.card(FIXTURE).click();
    const status = $.statusBar.getByRole("button", { name: "Folders that could not be read: 2" });
    await status.waitFor({ timeout: 60_000 });
    assert.match(await statusLeft(page), /^Ready — /);

    await eventually(async () => assert.ok((await rowNames(page)).includes("lost+found")));
    await $.row("lost+found").click();
    await eventually(async () =>
      assert.deepEqual(await shownUnreadable(), unreadableText("permission denied")),
    );
    assert.equal(await page.getByText("This folder is empty").count(), 0);

    await status.click();
    const list = page.getByRole("alertdialog");
    await list.waitFor();
    await eventually(async () =>
      assert.deepEqual((await list.locator("li bdi").allTextContents()).sort(), [
        `${FIXTURE}/docs/reports`,
        `${FIXTURE}/lost+found`,
      ]),
    );
    assert.deepEqual(
      [...new Set(await list.locator("li span").allTextContents())],
      ["permission denied"],
    );
    await list.getByText(`${FIXTURE}/docs/reports`).click();
    await list.waitFor({ state: "detached" });
    await eventually(async () =>
      assert.deepEqual(await crumbLabels(page), ["fixture", "docs", "reports"]),
    );
    await eventually(async () =>
      assert.deepEqual(await shownUnreadable(), unreadableText("permission denied")),
    );
    assert.deepEqual(browser.problems, []);
  });

  test("during a scan, a folder not walked yet says so instead of 0 B", async () => {
    await $.card("/").click();
    // The walk goes depth first: the last folders of "/" wait until all before them are read.
    const waiting = $.rows.filter({ has: page.locator('[data-slot="not-scanned"]') });
    await eventually(async () => assert.ok((await waiting.count()) > 0), { timeoutMs: 60_000 });
    const cells = await rowCells(waiting.first());
    assert.equal(cells[1], "not yet scanned");

    const cancel = $.statusBar.getByRole("button", { name: "Cancel" });
    await cancel.click();
    await eventually(async () => assert.equal(await cancel.count(), 0));
    assert.deepEqual(browser.problems, []);
  });
  // A rescan that is cancelled gives back the finished tree it was to replace. The rescan must
  // still be running when the cancel arrives: "/" takes seconds to walk, and should a rescan
  // ever end before its cancel lands, it is simply tried again.
  test("a cancelled rescan shows the finished scan from before, and says so", async () => {
    const readyPart = async () =>
      /^Ready — [\d,]+ folders, [\d,]+ files, [\d.]+ [KMGTP]?B/.exec(await statusLeft(page))?.[0];
    const cancel = $.statusBar.getByRole("button", { name: "Cancel" });
    const partial = page.locator('[data-slot="status-partial"]');
    const kept = page.locator('[data-slot="status-rescan-cancelled"]');
    // A finished scan of "/" first (the one before was cancelled).
    await $.rescan("/").click();
    await eventually(
      async () => {
        assert.ok(await readyPart());
        assert.equal(await partial.count(), 0);
      },
      { timeoutMs: 180_000 },
    );
    const before = await readyPart();
    const rows = await rowNames(page);

    for (let attempt = 1; ; attempt++) {
      await $.rescan("/").click();
      await cancel.waitFor({ timeout: 30_000 });
      // Gone already when the rescan ended first: then there is nothing to click.
      await cancel.click({ timeout: 10_000 }).catch(() => {});
      await eventually(async () => assert.equal(await cancel.count(), 0));
      await eventually(async () => assert.ok(await readyPart()));
      if ((await kept.count()) > 0 || attempt === 5) break;
      // The rescan ended before the cancel reached it: a finished tree either way.
      await eventually(async () => assert.equal(await partial.count(), 0));
    }
    assert.equal(
      (await kept.textContent()).trim(),
      "Rescan cancelled: the finished scan from before is shown",
    );
    assert.equal(await readyPart(), before);
    assert.equal(await partial.count(), 0);
    assert.deepEqual(await rowNames(page), rows);
    // The card is not marked partial.
    assert.equal(await $.card("/").getByText("Partial scan").count(), 0);
    assert.deepEqual(browser.problems, []);
  });
});
