// Finding what takes the space: the search field (Ctrl+F, streaming rows, Escape back to the
// folder), the largest files with "show in folder", and the space by kind leading to the largest
// files of one kind. One browser against one orvane-brimlow-web with the fixture volume.

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { LATIN1_NAME_ON_PAGE } from "../lib/fixture.js";
import { crumbLabels, screenshot, statusLeft } from "../lib/ui.js";
import { eventually, textBecomes } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

describe("finding what takes the space", { timeout: 240_000 }, () => {
  let backend;
  let page;
  let $;
  let search;
  let results;

  // A name with Romanian letters, for the search that forgives accents.
  const session = useSession({
    backend: {
      extraFiles: [{ name: "with spaces/Vacanță în munți.txt", bytes: 4096 }],
    },
  });
  before(async () => {
    ({ backend, page, $ } = session);
    search = page.getByRole("searchbox", { name: "Search names" });
    // Only the rows of entries: the windowed body also holds spacer rows above and below them.
    results = page.locator('[data-slot="find-results"] tbody tr[data-row]');
  });

  // The names of the result rows, top to bottom.
  const resultNames = () => results.locator("td:first-child span").allTextContents();

  // The table shows `name`'s row selected, in view, as the active row of the focused table.
  async function arrivedAt(name) {
    const table = page.locator('[data-slot="folder-table"]');
    const row = page.locator('[data-slot="folder-table"] tbody tr[data-row]').filter({
      has: page.locator("td:first-child bdi").getByText(name, { exact: true }),
    });
    await eventually(async () => {
      assert.equal(await row.getAttribute("aria-selected"), "true");
      assert.equal(await table.getAttribute("aria-activedescendant"), await row.getAttribute("id"));
      assert.equal(await table.evaluate((el) => el === document.activeElement), true);
    });
    assert.equal(await table.locator('tr[aria-selected="true"]').count(), 1);
    const [box, rowBox] = [await table.boundingBox(), await row.boundingBox()];
    assert.ok(
      rowBox.y >= box.y && rowBox.y + rowBox.height <= box.y + box.height,
      `${name} in view: ${JSON.stringify({ box, rowBox })}`,
    );
  }

  test("Ctrl+F reaches the search field; matches stream in; Escape returns to the folder", async () => {
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    await $.card(FIXTURE).click();
    await eventually(async () => assert.match(await statusLeft(page), /^Ready — /));

    await page.locator("body").click();
    await page.keyboard.press("Control+f");
    await eventually(async () =>
      assert.equal(await search.evaluate((el) => el === document.activeElement), true),
    );

    // Case ignored, wildcards over whole names.
    await page.keyboard.type("*.PDF");
    await eventually(async () =>
      assert.deepEqual((await resultNames()).sort(), ["q1.pdf", "q2.pdf"]),
    );
    await textBecomes(page.locator('[data-slot="find-count"]'), "2 matches");
    assert.equal(
      await $.rows.filter({ hasText: "many" }).count(),
      0,
      "the results replace the table",
    );
    // Each row says where it is.
    const q1 = results.filter({ hasText: "q1.pdf" });
    assert.equal(
      (await q1.locator("td").nth(1).textContent()).trim(),
      `${FIXTURE}/docs/reports/2023`,
    );

    // A name that is not UTF-8 is found by its readable part and shown as the table shows it.
    await search.fill("caf");
    await eventually(async () => assert.deepEqual(await resultNames(), [LATIN1_NAME_ON_PAGE]));

    // Many matches: the count says how many, and every one is listed (under the cap), the
    // rows in view drawn and the rest reached by scrolling.
    await search.fill("FILE-*");
    await textBecomes(page.locator('[data-slot="find-count"]'), /^5[,.\u00a0\u202f]?000 matches$/);
    const grid = page.locator('[data-slot="find-results"]');
    await eventually(async () => assert.equal(await grid.getAttribute("aria-rowcount"), "5001"));
    assert.ok((await results.count()) < 200, "only the rows in view are drawn");
    await results.first().click();
    await page.keyboard.press("End");
    await eventually(async () => {
      const row = grid.locator('tr[aria-rowindex="5001"]');
      assert.equal(await row.getAttribute("aria-selected"), "true");
      assert.equal(await grid.getAttribute("aria-activedescendant"), await row.getAttribute("id"));
      const [area, box] = [await grid.locator("xpath=..").boundingBox(), await row.boundingBox()];
      assert.ok(box.y >= area.y && box.y + box.height <= area.y + area.height, "in view");
    });

    // Accents and case forgiven: the letters without their marks find the name.
    await search.fill("vacanta in munti");
    await eventually(async () => assert.deepEqual(await resultNames(), ["Vacanță în munți.txt"]));
    await search.fill("VACANȚĂ*");
    await eventually(async () => assert.deepEqual(await resultNames(), ["Vacanță în munți.txt"]));

    await search.fill("readme");
    await eventually(async () => assert.deepEqual(await resultNames(), ["readme.txt"]));
    await screenshot(page, "find-search");
    await search.press("Escape");
    await eventually(async () => assert.equal(await results.count(), 0));
    assert.equal(await search.inputValue(), "");
    await eventually(async () => assert.ok((await $.row("big.iso").count()) === 1));
  });

  test("the largest files view; show one result in its folder", async () => {
    await page.getByRole("button", { name: "Largest", exact: true }).click();
    await eventually(async () => {
      const names = await resultNames();
      assert.deepEqual(names.slice(0, 3), ["big.iso", "movie.bin", "song.bin"]);
    });
    // The largest folders that hold files: the one of 5,000 files first.
    await page.getByRole("button", { name: "Largest folders holding files" }).click();
    await eventually(async () => assert.equal((await resultNames())[0], "many"));
    await page.getByRole("button", { name: "Largest files", exact: true }).click();
    await eventually(async () => assert.equal((await resultNames())[1], "movie.bin"));
    await screenshot(page, "find-largest");

    // The row menu has the table's actions and "Show in folder".
    const movie = results.filter({ hasText: "movie.bin" });
    await movie.click({ button: "right" });
    for (const label of ["Open", "Show in folder", "Copy Path"])
      assert.equal(await $.menuItem(label).count(), 1, label);
    await page.keyboard.press("Escape");
    await $.menu.waitFor({ state: "detached" });

    await movie.locator('[data-slot="show-in-folder"]').click();
    await eventually(async () => assert.equal((await crumbLabels(page)).at(-1), "media"));
    await arrivedAt("movie.bin");
    assert.equal(await results.count(), 0);

    // Far down a folder of 5,000 files: the table scrolls to the entry. The search looks
    // below the folder on screen: from the top of the volume.
    await $.crumbs.first().click();
    await search.fill("file-4321");
    await eventually(async () => assert.deepEqual(await resultNames(), ["file-4321.dat"]));
    await results.first().locator('[data-slot="show-in-folder"]').click();
    await eventually(async () => assert.equal((await crumbLabels(page)).at(-1), "many"));
    await arrivedAt("file-4321.dat");
    await screenshot(page, "find-show-in-folder");
    // The keyboard carries on from there: one step down is the next row.
    const table = page.locator('[data-slot="folder-table"]');
    const at = Number((await table.getAttribute("aria-activedescendant")).split("-").at(-1));
    await page.keyboard.press("ArrowDown");
    await eventually(async () =>
      assert.equal(await table.getAttribute("aria-activedescendant"), `folder-row-${at + 1}`),
    );
    // Back to where the next test begins, two steps back.
    await page.keyboard.press("Alt+ArrowLeft");
    await eventually(async () => assert.equal((await crumbLabels(page)).length, 1));
    await page.keyboard.press("Alt+ArrowLeft");
    await eventually(async () => assert.equal((await crumbLabels(page)).at(-1), "media"));
  });

  test("space by kind; a kind lists its largest files", async () => {
    await page.getByRole("button", { name: "By kind", exact: true }).click();
    const bars = page.locator('[data-slot="kind-bars"] button');
    // In media: only .bin files, whose extension says nothing of their kind.
    await eventually(async () =>
      assert.deepEqual(await bars.locator('[data-slot="kind-name"]').allTextContents(), ["Other"]),
    );
    await $.crumbs.first().click();
    await eventually(async () => assert.ok((await bars.count()) >= 3));
    await screenshot(page, "find-kinds");
    await bars.filter({ hasText: "Documents" }).click();
    await eventually(async () =>
      assert.deepEqual((await resultNames()).slice(0, 2), ["q1.pdf", "q2.pdf"]),
    );
    await textBecomes(page.locator('[data-slot="find-kind"]'), "Documents");
  });

  test("a found file moved to the Trash leaves its folder for the Trash's, in the results and the largest files", async () => {
    await $.crumbs.first().click();
    await search.fill("song");
    await eventually(async () => assert.deepEqual(await resultNames(), ["song.bin"]));
    await results.first().click({ button: "right" });
    await $.menuItem("Move to Trash").click();
    await $.dialog.getByRole("button", { name: "Move to Trash" }).click();
    await eventually(async () => assert.equal(await results.count(), 0));
    await textBecomes(page.locator('[data-slot="find-count"]'), "0 matches");

    await search.press("Escape");
    await page.getByRole("button", { name: "Largest", exact: true }).click();
    await eventually(async () =>
      assert.deepEqual((await resultNames()).slice(0, 2), ["big.iso", "movie.bin"]),
    );
    // Its bytes are still on the volume until the Trash is emptied: it is listed in the
    // volume's Trash folder now, and nowhere else.
    const songs = results.filter({ has: page.getByText("song.bin", { exact: true }) });
    await eventually(async () => assert.equal(await songs.count(), 1));
    assert.match(await songs.first().textContent(), /\.Trash-0\/files/);
  });
});
