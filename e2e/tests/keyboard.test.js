// The main paths by keyboard alone, in English: a volume chosen, rows walked, folders entered
// and left, the row menu and the Trash dialog opened and cancelled, a column sorted; every
// control found by its role and accessible name; and an automated accessibility check (axe-core)
// of the main view, the open menu and the dialog, with no serious or critical finding.

import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { before, describe, test } from "node:test";
import { insideNamespace } from "../lib/backend.js";
import { entriesOnDisk } from "../lib/disk.js";
import { crumbLabels, namesBySize, rowNames, statusLeft } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";
const AXE = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

describe("the page by keyboard and by screen reader, in English", { timeout: 300_000 }, () => {
  let backend;
  let browser;
  let page;

  const session = useSession();
  before(async () => {
    ({ backend, browser, page } = session);
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
  });

  const grid = () => page.getByRole("grid");
  const menu = () => page.getByRole("menu");
  const dialog = () => page.getByRole("alertdialog");
  const card = (name) => page.getByRole("button", { name: new RegExp(`^${name} /`) });
  /** What has the focus: its role, or its page mark, and its accessible name or text. */
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      return {
        slot: el?.getAttribute("data-slot") ?? null,
        role: el?.getAttribute("role") ?? el?.tagName.toLowerCase() ?? null,
        label: el?.getAttribute("aria-label") ?? el?.textContent?.trim() ?? null,
      };
    });
  /** The name of the selected row, the one the grid says is active, or null. */
  const selectedRow = () =>
    page.evaluate(() => {
      const table = document.querySelector('[role="grid"]');
      const id = table?.getAttribute("aria-activedescendant");
      const row = id ? document.getElementById(id) : null;
      const marked = [...document.querySelectorAll('[role="row"][aria-selected="true"]')];
      return {
        active: row?.querySelector("bdi")?.textContent ?? null,
        marked: marked.map((r) => r.querySelector("bdi")?.textContent),
      };
    });
  const selectedIs = (name) =>
    eventually(async () => assert.deepEqual(await selectedRow(), { active: name, marked: [name] }));
  const gridFocused = () =>
    eventually(async () => assert.equal((await focused()).slot, "folder-table"));
  /** Presses Tab until `check` holds for what has the focus; fails after `max` presses. */
  const tabUntil = async (check, max = 40) => {
    for (let i = 0; i < max; i++) {
      if (check(await focused())) return;
      await page.keyboard.press("Tab");
    }
    assert.fail(`Tab never reached it; the focus is on ${JSON.stringify(await focused())}`);
  };
  const rowsAre = (names) => eventually(async () => assert.deepEqual(await rowNames(page), names));
  // The top folder in its default order: by size as the volume has it, folders first.
  const top = () => namesBySize(entriesOnDisk(backend, FIXTURE));
  const DOCS = ["reports", "notes.md", "readme.txt"];

  /** axe-core's findings of serious or critical impact on the page as it is. */
  const seriousFindings = async () => {
    if (!(await page.evaluate(() => "axe" in window))) {
      await page.addScriptTag({ path: AXE });
    }
    const violations = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ["violations"] });
      return result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.map((n) => n.target.join(" ")),
      }));
    });
    return violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  };

  test("a volume is chosen from the keyboard: Tab to the cards, Down to the next, Enter", async () => {
    await tabUntil((f) => f.slot === "drive-select");
    assert.match((await focused()).label, /^Computer/);
    await page.keyboard.press("ArrowDown");
    await eventually(async () => assert.match((await focused()).label, /^fixture/));
    // Up and Down go from card to card, never to the rescan buttons between them.
    await page.keyboard.press("ArrowUp");
    await eventually(async () => assert.match((await focused()).label, /^Computer/));
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await rowsAre(top());
    await eventually(async () => assert.match(await statusLeft(page), /^Ready — 6 folders/));
    assert.equal(await card("fixture").getAttribute("aria-current"), "true");
    assert.equal(await card("Computer").getAttribute("aria-current"), null);
  });

  test("rows walked, a folder entered and left, by keys alone", async () => {
    await tabUntil((f) => f.slot === "folder-table");
    await page.keyboard.press("ArrowDown");
    await selectedIs("many");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await selectedIs("docs");
    await page.keyboard.press("Enter");
    await rowsAre(DOCS);
    assert.deepEqual(await crumbLabels(page), ["fixture", "docs"]);
    // The table keeps the focus in the folder entered, with nothing selected yet.
    await gridFocused();
    await page.keyboard.press("ArrowDown");
    await selectedIs("reports");
    await page.keyboard.press("Enter");
    await rowsAre(["2023", "summary.txt"]);

    // Backspace goes back and selects the folder just left, still in the focused table.
    await page.keyboard.press("Backspace");
    await rowsAre(DOCS);
    await selectedIs("reports");
    await gridFocused();
    await page.keyboard.press("Alt+ArrowLeft");
    await rowsAre(top());
    await selectedIs("docs");
    await page.keyboard.press("Alt+ArrowRight");
    await rowsAre(DOCS);
    await gridFocused();

    // Entering an empty folder keeps the focus, and Backspace still leads out of it.
    await page.keyboard.press("Backspace");
    await rowsAre(top());
    await page.keyboard.type("em");
    await selectedIs("empty");
    await page.keyboard.press("Enter");
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "empty"]));
    await eventually(async () => assert.equal(await grid().count(), 0));
    await gridFocused();
    await page.keyboard.press("Backspace");
    await selectedIs("empty");

    // Type-ahead: a letter goes to the next name with it, round past the end; pressed again it
    // visits the next.
    await page.keyboard.type("m");
    await selectedIs("many");
    await page.keyboard.type("m");
    await selectedIs("media");
    await page.keyboard.press("End");
    await selectedIs("caf\udce9.bin");
    await page.keyboard.press("Home");
    await selectedIs("many");
    assert.deepEqual(browser.problems, []);
  });

  test("the selected row stays in view in a folder of 5,000 files", async () => {
    await page.keyboard.press("Enter");
    await eventually(async () => assert.equal(await grid().getAttribute("aria-rowcount"), "5001"));
    await page.keyboard.press("End");
    await selectedIs("file-4999.dat");
    await page.keyboard.type("file-25");
    await selectedIs("file-2500.dat");
    const inView = () =>
      page.evaluate(() => {
        const table = document.querySelector('[role="grid"]');
        const row = document.getElementById(table.getAttribute("aria-activedescendant"));
        const t = table.getBoundingClientRect();
        const r = row.getBoundingClientRect();
        const header = table.querySelector("thead").getBoundingClientRect();
        return r.top >= header.bottom - 1 && r.bottom <= t.bottom + 1;
      });
    assert.ok(await inView(), "the row typed to is in view");
    await page.keyboard.press("PageDown");
    await eventually(async () => assert.ok(await inView(), "after Page Down"));
    await page.keyboard.press("Backspace");
    await selectedIs("many");
    assert.ok(await inView(), "the folder left, after going back");
  });

  test("the mouse's back and forward buttons step through the history", async () => {
    await page.keyboard.press("Home");
    await page.keyboard.type("do");
    await selectedIs("docs");
    await page.keyboard.press("Enter");
    await rowsAre(DOCS);
    const url = page.url();
    const cdp = await page.context().newCDPSession(page);
    const mouse = async (button) => {
      for (const type of ["mousePressed", "mouseReleased"]) {
        await cdp.send("Input.dispatchMouseEvent", {
          type,
          button,
          x: 700,
          y: 300,
          clickCount: 1,
          buttons: type === "mousePressed" ? (button === "back" ? 8 : 16) : 0,
        });
      }
    };
    await mouse("back");
    await rowsAre(top());
    await selectedIs("docs");
    await mouse("forward");
    await rowsAre(DOCS);
    // The page stayed: the browser's own history was not used.
    assert.equal(page.url(), url);
    await mouse("back");
    await rowsAre(top());
    await cdp.detach();
    await grid().focus();
  });

  test("the row menu and the Trash dialog, opened and cancelled by keys alone", async () => {
    await selectedIs("docs");
    // Shift+F10 opens the menu beside the selected row, its first entry focused.
    await page.keyboard.press("Shift+F10");
    await menu().waitFor();
    assert.deepEqual(await menu().getByRole("menuitem").allTextContents(), [
      "Open",
      "Show in File Manager",
      "Copy Path",
      "Rescan Folder",
      "Move to Trash",
    ]);
    const row = await page.locator('[role="row"][aria-selected="true"]').boundingBox();
    const panel = await menu().boundingBox();
    assert.ok(
      panel.y >= row.y && panel.y <= row.y + row.height,
      `the menu (top ${panel.y}) opens at the row (${row.y} to ${row.y + row.height})`,
    );
    assert.equal((await focused()).label, "Open");
    await page.keyboard.press("Escape");
    await menu().waitFor({ state: "detached" });
    await gridFocused();

    // The context-menu key, then the last entry: the dialog, with Cancel focused.
    await page.keyboard.press("ContextMenu");
    await menu().waitFor();
    await page.keyboard.press("End");
    await eventually(async () => assert.equal((await focused()).label, "Move to Trash"));
    await page.keyboard.press("Enter");
    await dialog().waitFor();
    await eventually(async () => assert.equal((await focused()).label, "Cancel"));
    assert.match(await dialog().locator("p").textContent(), /move docs \(/);
    await page.keyboard.press("Enter");
    await dialog().waitFor({ state: "detached" });
    await gridFocused();
    await selectedIs("docs");

    // Delete asks for the selected row at once; Escape cancels.
    await page.keyboard.press("Delete");
    await dialog().waitFor();
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    await gridFocused();
    assert.ok(
      fs.existsSync(insideNamespace(backend, path.posix.join(FIXTURE, "docs/notes.md"))),
      "nothing was moved",
    );
    assert.ok(!fs.existsSync(insideNamespace(backend, path.posix.join(FIXTURE, ".Trash-0"))));
    assert.deepEqual(browser.problems, []);
  });

  test("a column sorted from its header cell with Enter and with Space", async () => {
    const header = (name) => page.getByRole("columnheader", { name });
    await tabUntil((f) => f.label?.startsWith("Name") === true, 3);
    await page.keyboard.press("Enter");
    await eventually(async () =>
      assert.equal(await header("Name").getAttribute("aria-sort"), "ascending"),
    );
    await rowsAre([
      "docs",
      "empty",
      "lost+found",
      "many",
      "media",
      "with spaces",
      "big.iso",
      "caf\udce9.bin",
    ]);
    await page.keyboard.press("Space");
    await eventually(async () =>
      assert.equal(await header("Name").getAttribute("aria-sort"), "descending"),
    );
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await eventually(async () =>
      assert.equal(await header("Size").getAttribute("aria-sort"), "descending"),
    );
    await rowsAre(top());
  });

  test("every control has its name, and the page its language", async () => {
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    for (const name of ["Back", "Forward", "Rescan fixture", "Rescan Computer", "Rescan spare"]) {
      assert.equal(await page.getByRole("button", { name, exact: true }).count(), 1, name);
    }
    assert.equal(await page.getByRole("grid", { name: "Contents of fixture" }).count(), 1);
    assert.equal(await page.getByRole("navigation", { name: "Folder path" }).count(), 1);
    assert.equal(await card("fixture").getAttribute("aria-current"), "true");
    // No share bar is announced: each stands beside its percentage.
    assert.equal(await page.getByRole("progressbar").count(), 0);
    // No button lies inside another control.
    assert.equal(await page.locator("button button, [role=button] button").count(), 0);
  });

  test("axe-core finds nothing serious in the main view, the menu or the dialog", async () => {
    assert.deepEqual(await seriousFindings(), [], "main view");
    await grid().focus();
    await page.keyboard.press("Shift+F10");
    await menu().waitFor();
    assert.deepEqual(await seriousFindings(), [], "row menu");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await dialog().waitFor();
    assert.deepEqual(await seriousFindings(), [], "delete dialog");
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
  });

  test("a scan of / cancelled from the keyboard, by the button's name", async () => {
    await card("Computer").focus();
    await page.keyboard.press("Enter");
    const cancel = page.getByRole("button", { name: "Cancel scan", exact: true });
    await cancel.waitFor({ timeout: 30_000 });
    assert.equal((await cancel.textContent()).trim(), "Cancel");
    assert.ok(await page.getByRole("button", { name: "Rescan Computer" }).isDisabled());
    await cancel.focus();
    await page.keyboard.press("Enter");
    await cancel.waitFor({ state: "detached" });
    assert.deepEqual(browser.problems, []);
  });
});
