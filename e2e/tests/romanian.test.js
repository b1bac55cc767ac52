// A Romanian browser (ro-RO) on a machine with LANG=ro_RO.UTF-8: the browser program leaves
// the language to the browser, and every text of the page is Romanian: the update screen, the
// cards, the table, the row menu, the delete dialog, the status bar and the scan line. Numbers
// follow the language: 5.000 de fișiere, 3,0 GB, 26,6%.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { execFileSync } from "node:child_process";
import { insideNamespace, repoRoot } from "../lib/backend.js";
import { du } from "../lib/disk.js";
import { crumbLabels, rowNames, screenshot, sizeText, statusLeft, summaryLine } from "../lib/ui.js";
import { eventually, textBecomes } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

/** The text values of a catalogue file, in file order. */
function catalogueTexts(file) {
  const source = fs.readFileSync(path.join(repoRoot, "frontend/src/lib/locales", file), "utf8");
  return [...source.matchAll(/:\s*"((?:[^"\\]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`));
}

// The pieces of English text that must not show: every English value, cut at its {{…}} places,
// keeping pieces long enough to mean something and that no Romanian text contains as well.
const romanian = catalogueTexts("ro.ts");
const englishPieces = [
  ...new Set(
    catalogueTexts("en.ts")
      .flatMap((text) => text.split(/\{\{\w+\}\}/))
      .map((piece) => piece.trim())
      .filter((piece) => piece.length >= 4 && /[A-Za-z]{3}/.test(piece))
      .filter((piece) => !romanian.some((ro) => ro.includes(piece))),
  ),
];

describe("a user's walks, in Romanian", { timeout: 180_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;

  const session = useSession({ backend: { lang: "ro_RO.UTF-8" }, browser: { locale: "ro-RO" } });
  before(async () => {
    ({ backend, browser, page, $ } = session);
  });

  /** Fails when any English piece is on screen. File names in the table are not texts. */
  const noEnglish = async (where) => {
    const texts = await page.evaluate(() => {
      const out = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement?.closest("tbody")) out.push(node.textContent);
      }
      return out;
    });
    const found = englishPieces.filter((piece) => texts.some((t) => t.includes(piece)));
    assert.deepEqual(found, [], `English on the page (${where})`);
    assert.ok(texts.join("").trim().length > 0, `the page shows something (${where})`);
  };

  test("the update screen and the main view", async () => {
    assert.ok(englishPieces.includes("Select a drive to begin"), "the catalogue was read");
    // The update check waits until the page has the language, so the screen is seen in it.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const isCall = (url) => url.pathname === "/call";
    await page.route(isCall, async (route) => {
      if (route.request().postDataJSON()?.name === "updater.UpdateService.CheckAndApplyUpdate")
        await held;
      await route.continue();
    });
    const language = page.waitForResponse(
      (r) =>
        r.url().endsWith("/call") &&
        r.request().postDataJSON()?.name === "main.App.GetSystemLanguage",
    );
    await page.goto(backend.address);
    // The browser program names no language: the browser's own (ro-RO) decides.
    assert.deepEqual(await (await language).json(), { result: "" });
    await textBecomes($.updateScreen, "Se verifică actualizările…");
    await noEnglish("update screen");
    release();

    await page.getByRole("heading", { name: "Discuri" }).waitFor({ timeout: 60_000 });
    await page.unroute(isCall);
    assert.equal(await statusLeft(page), "Selectează un disc pentru a începe");
    await textBecomes($.main, "Selectează un disc pentru a vedea conținutul");
    const fixture = $.cardUse(FIXTURE);
    await textBecomes(fixture.used, /^\d+(,\d)? [KMG]?B utilizat$/);
    await textBecomes(fixture.free, /^\d+(,\d)? [KMG]?B liber$/);
    await textBecomes(fixture.ofTotal, /^\d+,\d% din \d+(,\d)? [KMG]?B · ext4$/);
    await noEnglish("main view");
  });

  test("the scanned volume: table, summary and ready line", async () => {
    await $.card(FIXTURE).click();
    const total = sizeText(du(backend, FIXTURE), "ro");
    await eventually(async () =>
      assert.equal(await statusLeft(page), `Gata — 6 dosare, 2 fișiere, ${total}`),
    );
    await textBecomes(summaryLine(page, /^\d+ dosare, /), `6 dosare, 2 fișiere — ${total}`);
    assert.deepEqual(
      (await page.getByRole("columnheader").allTextContents()).map((t) => t.trim()),
      ["Nume", "Dimensiune", "% din Părinte", "Elemente", "Modificat"],
    );
    // Dates follow the browser's Romanian locale: 1 mar. 2021, not Mar 1, 2021.
    const docsDate = (await $.row("docs").locator("td").last().textContent()).trim();
    assert.match(docsDate, /^1 mar\.? 2021$/);
    await noEnglish("scanned volume");

    await $.row("many").click();
    await textBecomes(summaryLine(page, /^\d+ dosare, /), /^0 dosare, 5\.000 de fișiere — /, {
      timeoutMs: 30_000,
    });
    await $.crumbs.first().click();
    await $.row("empty").click();
    await textBecomes($.main.getByText("Acest dosar este gol"), "Acest dosar este gol");
    await noEnglish("empty folder");
    await $.crumbs.first().click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
    await eventually(async () => assert.ok((await rowNames(page)).includes("docs")));
    await screenshot(page, "main-view-ro");
  });

  test("the controls' names and the page's language", async () => {
    assert.equal(await page.evaluate(() => document.documentElement.lang), "ro");
    for (const name of ["Înapoi", "Înainte", "Scanează din nou fixture"]) {
      assert.equal(await page.getByRole("button", { name, exact: true }).count(), 1, name);
    }
    assert.equal(await page.getByRole("grid", { name: "Conținutul dosarului fixture" }).count(), 1);
    assert.equal(await page.getByRole("navigation", { name: "Calea dosarului" }).count(), 1);
    const card = page.getByRole("button", { name: /^fixture \/mnt\/fixture / });
    assert.equal(await card.getAttribute("aria-current"), "true");
    await noEnglish("names");
  });

  test("the row menu and the delete dialog", async () => {
    await $.row("docs").click({ button: "right" });
    await $.menu.waitFor();
    assert.deepEqual(await $.menu.getByRole("menuitem").allTextContents(), [
      "Deschide",
      "Arată în Managerul de fișiere",
      "Copiază calea",
      "Rescanează dosarul",
      "Mută în Coșul de gunoi",
    ]);
    await noEnglish("row menu");

    await $.menuItem("Mută în Coșul de gunoi").click();
    await $.dialog.waitFor();
    assert.equal(await $.dialog.getByRole("heading").textContent(), "Mută în Coșul de gunoi?");
    assert.equal(
      (await $.dialog.locator("p").textContent()).trim(),
      `Ești sigur că vrei să muți docs (${sizeText(du(backend, `${FIXTURE}/docs`), "ro")}) în Coșul de gunoi? ` +
        "Aceasta va muta întregul dosar și conținutul său.",
    );
    assert.deepEqual(await $.dialog.getByRole("button").allTextContents(), [
      "Anulează",
      "Mută în Coșul de gunoi",
    ]);
    await noEnglish("delete dialog");
    await $.dialog.getByRole("button", { name: "Anulează" }).click();
    await $.dialog.waitFor({ state: "detached" });
  });

  test("a refused move to the Trash is said in Romanian", async () => {
    const locked = insideNamespace(backend, "/mnt/fixture/big.iso");
    execFileSync("chattr", ["+i", locked]);
    try {
      await $.row("big.iso").click({ button: "right" });
      await $.menuItem("Mută în Coșul de gunoi").click();
      await $.dialog.getByRole("button", { name: "Mută în Coșul de gunoi" }).click();
      const notice = page.getByRole("alert");
      await notice.waitFor();
      assert.match(
        await notice.textContent(),
        /^Nu s-a putut muta big\.iso în Coșul de gunoi: .*Operation not permitted$/,
      );
      assert.ok((await rowNames(page)).includes("big.iso"));
      await noEnglish("failure notice");
      await notice.getByRole("button", { name: "Închide" }).click();
      await notice.waitFor({ state: "detached" });
    } finally {
      execFileSync("chattr", ["-i", locked]);
    }
    // The page also logs the refusal for developers; nothing else went wrong.
    assert.deepEqual(
      browser.problems.filter((p) => !p.startsWith("console error: Failed to delete:")),
      [],
    );
    browser.problems.length = 0;
  });

  test("the scan line and its cancel button", async () => {
    await $.card("/").click();
    await textBecomes(
      page.locator("footer > :first-child"),
      /^Scanare\.\.\. [\d.]+ (de )?elemente? \| \d+(,\d)? [KMGTP]?B \| \d+:\d\d$/,
      { timeoutMs: 30_000 },
    );
    const cancel = $.statusBar.getByRole("button", { name: "Anulează scanarea", exact: true });
    assert.ok(await cancel.isVisible());
    assert.equal((await cancel.textContent()).trim(), "Anulează");
    await eventually(async () => assert.ok((await rowNames(page)).includes("mnt")));
    await noEnglish("scan line");
    await cancel.click();
    await eventually(async () => assert.equal(await cancel.count(), 0));
    assert.match(
      await statusLeft(page),
      /^Gata — [\d.]+ (de )?dosare?, [\d.]+ (de )?fișier(e)?, \d+(,\d)? [KMGTP]?B/,
    );
    await noEnglish("cancelled scan");
    assert.deepEqual(browser.problems, []);
  });
});
