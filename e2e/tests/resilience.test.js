// The page when things go wrong or fast: a lost event stream, the second click of a double
// click after the folder changed, refused calls, and a live scan while the user browses.

import assert from "node:assert/strict";
import fs from "node:fs";
import { before, describe, test } from "node:test";
import { insideNamespace, toolCalls } from "../lib/backend.js";
import { crumbLabels, rowNames, statusLeft } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

// Wraps the page's EventSource so that a test can cut the stream (the connection is closed and
// every event sent meanwhile is lost, as when the backend drops a slow listener) and bring it
// back (a new connection, as the engine's own reconnection would make).
function cuttableEvents() {
  const Real = window.EventSource;
  window.EventSource = class extends EventTarget {
    constructor(url) {
      super();
      this.url = url;
      this.hooked = new Set();
      this.connect();
      window.__events = this;
    }
    connect() {
      this.real = new Real(this.url);
      this.real.addEventListener("open", () => this.dispatchEvent(new Event("open")));
      this.real.addEventListener("error", () => this.dispatchEvent(new Event("error")));
      for (const name of this.hooked) this.forward(name);
    }
    forward(name) {
      this.real.addEventListener(name, (e) =>
        this.dispatchEvent(new MessageEvent(name, { data: e.data })),
      );
    }
    addEventListener(name, listener, options) {
      if (!["open", "error"].includes(name) && !this.hooked.has(name)) {
        this.hooked.add(name);
        this.forward(name);
      }
      super.addEventListener(name, listener, options);
    }
    cut() {
      this.real.close();
    }
    restore() {
      this.connect();
    }
    close() {
      this.real.close();
    }
  };
}

describe("the page when things go wrong", { timeout: 240_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;

  const session = useSession();
  before(async () => {
    ({ backend, browser, page, $ } = session);
    await page.addInitScript(cuttableEvents);
    await page.goto(backend.address);
    await $.card(FIXTURE).waitFor({ timeout: 60_000 });
  });

  // Answers the calls named `method` with the backend's error shape, until the returned
  // function is called.
  const refuse = async (method, message) => {
    const handler = (route) => {
      if (route.request().postDataJSON()?.name === `main.App.${method}`) {
        return route.fulfill({ json: { error: message } });
      }
      return route.fallback();
    };
    await page.route("**/call", handler);
    return () => page.unroute("**/call", handler);
  };
  const problemsBut = (...expected) =>
    browser.problems.filter((p) => !expected.some((e) => p.includes(e)));

  test("a scan whose final events were lost still ends on the ready line", async () => {
    await page.evaluate(() => window.__events.cut());
    await $.card(FIXTURE).click();
    // Not one event reaches the page: it finds out by itself that the scan has ended.
    await eventually(
      async () => assert.match(await statusLeft(page), /^Ready — 6 folders, 2 files/),
      {
        timeoutMs: 30_000,
      },
    );
    assert.equal(await $.statusBar.getByRole("button", { name: "Cancel" }).count(), 0);
    assert.ok((await rowNames(page)).includes("many"));
    assert.equal(await $.card(FIXTURE).locator("button .animate-spin").count(), 0);
    await eventually(async () =>
      assert.equal(await $.card(FIXTURE).locator('[data-icon="circle-check-big"]').count(), 1),
    );
    await page.evaluate(() => window.__events.restore());
    assert.deepEqual(browser.problems, []);
  });

  test("the second click of a double click does not act in the folder the first one opened", async () => {
    const docs = $.row("docs");
    const box = await docs.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.click(x, y);
    await eventually(async () =>
      assert.deepEqual(await rowNames(page), ["reports", "notes.md", "readme.txt"]),
    );
    // Under the pointer now: a row of docs. The browser's second click and its double click
    // land there.
    const under = await page.evaluate(
      ([px, py]) => document.elementFromPoint(px, py)?.closest("tr")?.textContent ?? "",
      [x, y],
    );
    assert.ok(under.length > 0, "a row of docs lies under the pointer");
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.up({ clickCount: 2 });
    assert.deepEqual(await crumbLabels(page), ["fixture", "docs"]);
    assert.equal(await page.locator('tbody tr[data-state="selected"]').count(), 0);
    assert.deepEqual(toolCalls(backend), []);
    // A real double click on a file of this folder still opens it.
    await $.row("readme.txt").dblclick();
    await eventually(async () =>
      assert.deepEqual(toolCalls(backend), [["xdg-open", `${FIXTURE}/docs/readme.txt`]]),
    );
    await $.crumbs.first().click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("many")));
    assert.deepEqual(browser.problems, []);
  });

  test("a folder entered starts at its top; back returns to the place it was scrolled to", async () => {
    await $.row("many").click();
    const table = page.locator('[data-slot="folder-table"]');
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "many"]));
    await eventually(async () => {
      const names = await rowNames(page);
      assert.ok(
        names.includes("file-0000.dat"),
        `${names.slice(0, 3).join(", ")} ${browser.problems.join(";")}`,
      );
    });
    await table.evaluate((el) => {
      el.scrollTop = 40_000;
    });
    await eventually(async () => assert.ok(!(await rowNames(page)).includes("file-0000.dat")));
    const place = await table.evaluate((el) => el.scrollTop);
    await $.crumbs.first().click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("many")));
    await $.row("many").click();
    await eventually(async () => assert.ok((await rowNames(page)).includes("file-0000.dat")));
    assert.equal(await table.evaluate((el) => el.scrollTop), 0);
    await $.back.click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
    await $.back.click();
    await eventually(async () => assert.equal(await table.evaluate((el) => el.scrollTop), place));
    await eventually(async () => assert.ok(!(await rowNames(page)).includes("file-0000.dat")));
    await $.crumbs.first().click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
    assert.deepEqual(browser.problems, []);
  });

  test("a refused rescan leaves no spinner behind", async () => {
    const allow = await refuse("RescanDrive", "the volume is busy");
    await $.rescan(FIXTURE).click();
    await eventually(async () => assert.deepEqual(problemsBut("the volume is busy"), []));
    await eventually(async () =>
      assert.equal(await $.card(FIXTURE).locator("button .animate-spin").count(), 0),
    );
    assert.equal(await $.rescan(FIXTURE).isDisabled(), false);
    assert.equal(await $.statusBar.getByRole("button", { name: "Cancel" }).count(), 0);
    assert.ok(browser.problems.some((p) => p.includes("Rescan failed: the volume is busy")));
    await allow();
    browser.problems.length = 0;
  });

  test("a live scan of / while browsing; a refused cancel keeps Cancel, the next one ends it", async () => {
    // A scan of / is over in a second or two on a fast machine: the cancels come first, while
    // the scan has only begun, and the browsing is done in a scan of its own.
    const cancel = $.statusBar.getByRole("button", { name: "Cancel" });
    const allow = await refuse("CancelScan", "not now");
    await $.card("/").click();
    await cancel.click({ timeout: 30_000 });
    await eventually(async () =>
      assert.ok(browser.problems.some((p) => p.includes("Cancel failed: not now"))),
    );
    // The scan still runs, unless it ended by itself meanwhile: the button stays for another try.
    if (/^Scanning\.\.\./.test(await statusLeft(page))) assert.equal(await cancel.count(), 1);
    await allow();
    if ((await cancel.count()) === 1) await cancel.click({ timeout: 5_000 }).catch(() => {});
    await eventually(async () => assert.equal(await cancel.count(), 0));
    assert.doesNotMatch(await statusLeft(page), /^Scanning/);
    assert.deepEqual(problemsBut("Cancel failed: not now"), []);

    // The live listing of "/" fills the table; entering a folder keeps the user there while
    // the ticks go on. The folder is one of the root volume's own (/mnt is another volume
    // here, which the scan does not enter), and its listing is what the disk holds.
    await $.rescan("/").click();
    const folder = "usr";
    const onDisk = insideNamespace(backend, `/${folder}`);
    assert.equal(
      fs.statSync(onDisk).dev,
      fs.statSync(insideNamespace(backend, "/")).dev,
      `/${folder} lies on the root volume`,
    );
    const held = fs
      .readdirSync(onDisk, { withFileTypes: true })
      .filter((e) => !e.isSymbolicLink())
      .map((e) => e.name)
      .sort();
    await eventually(async () => assert.ok((await rowNames(page)).includes(folder)));
    // By its name from the keyboard: the rows change places with every tick, so a click could
    // land on the row that has just moved under the pointer.
    await page.locator('[data-slot="folder-table"]').focus();
    await page.keyboard.type(folder);
    await eventually(async () =>
      assert.equal(
        await page.locator('tbody tr[aria-selected="true"] td:first-child bdi').textContent(),
        folder,
      ),
    );
    await page.keyboard.press("Enter");
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["Computer", folder]));
    // The folder may still wait its turn behind the bigger ones (the machine's / holds whole
    // build trees, and a busy machine walks it for many seconds): its rows are checked once the
    // scan has ended, and the user is still in it then.
    await eventually(async () => assert.equal(await cancel.count(), 0), { timeoutMs: 180_000 });
    await eventually(async () => assert.deepEqual((await rowNames(page)).sort(), held));
    assert.deepEqual(await crumbLabels(page), ["Computer", folder]);
    assert.deepEqual(problemsBut("Cancel failed: not now"), []);
  });

  test("the page's icon is the program's, and nothing it asks for is missing", async () => {
    const href = await page.locator('link[rel="icon"]').getAttribute("href");
    const icon = await page.evaluate(async (h) => {
      const r = await fetch(h);
      return { status: r.status, type: r.headers.get("content-type") };
    }, href);
    assert.deepEqual(icon, { status: 200, type: "image/png" });
  });
});
