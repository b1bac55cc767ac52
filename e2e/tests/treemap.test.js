// The map view: switching to it, pointing at tiles, entering a folder by clicking its area,
// going back by button and by key, and the map following a rescan's figures. One browser
// against one orvane-brimlow-web with the fixture volume.

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { du } from "../lib/disk.js";
import { crumbLabels, screenshot, sizeText, statusLeft } from "../lib/ui.js";
import { eventually, textBecomes } from "../lib/wait.js";
import { useSession } from "../lib/session.js";

const FIXTURE = "/mnt/fixture";

describe("the map view", { timeout: 240_000 }, () => {
  let backend;
  let browser;
  let page;
  let $;
  let canvas;
  let mapStatus;
  let tooltip;
  // Chromium asks for /favicon.ico by itself, at a moment of its choosing; the server has none
  // (the page declares no icon). That miss is the browser's, not the page's.
  let faviconMisses = 0;

  const session = useSession();
  before(async () => {
    ({ backend, browser, page, $ } = session);
    page.on("console", (m) => {
      if (m.type() === "error" && m.location().url.endsWith("/favicon.ico")) faviconMisses += 1;
    });
    canvas = page.locator('[data-slot="treemap"] canvas').first();
    mapStatus = page.locator('[data-slot="map-status"]');
    tooltip = page.getByRole("tooltip");
  });

  const painted = (path) =>
    eventually(async () => assert.equal(await canvas.getAttribute("data-painted-path"), path));

  // Where on the map the status line names `path`: a coarse sweep finds a point inside the
  // folder, then a walk upwards finds its frame (its name header), where a click means the
  // folder itself rather than a file in it.
  async function pointOfFolder(path) {
    const box = await canvas.boundingBox();
    for (let y = box.y + 6; y < box.y + box.height; y += 24) {
      for (let x = box.x + 6; x < box.x + box.width; x += 24) {
        await page.mouse.move(x, y);
        const text = (await mapStatus.textContent()).trim();
        if (text !== path && !text.startsWith(`${path}/`)) continue;
        for (let up = y; up >= box.y; up -= 3) {
          await page.mouse.move(x, up);
          if ((await mapStatus.textContent()).trim() === path) return { x, y: up };
        }
      }
    }
    throw new Error(`no area of ${path} on the map`);
  }

  test("switch to the map of the scanned volume; the choice holds for the session", async () => {
    await page.goto(backend.address);
    await page.getByRole("heading", { name: "Drives" }).waitFor({ timeout: 60_000 });
    await $.card(FIXTURE).click();
    await eventually(async () => assert.match(await statusLeft(page), /^Ready — /));

    const table = page.getByRole("button", { name: "Table", exact: true });
    const map = page.getByRole("button", { name: "Map", exact: true });
    assert.equal(await table.getAttribute("aria-pressed"), "true");
    await map.click();
    assert.equal(await map.getAttribute("aria-pressed"), "true");
    await painted(FIXTURE);
    assert.equal(await $.rows.count(), 0, "the map takes the table's place");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("orvane.folderView")), "map");
    // The legend: the kinds found below the folder, largest share first. The 5,000 ".dat"
    // files are system data, the ISO image an archive, ".bin" files of no known kind.
    const legend = await page.locator('[data-slot="legend"] li').allTextContents();
    assert.deepEqual(
      legend.map((l) => l.replace(/[\d.]+%$/, "")),
      ["System and caches", "Archives", "Other", "Documents"],
    );
    // The canvas is drawn at the screen's density and fills its box.
    const size = await canvas.evaluate((c) => ({
      w: c.width,
      h: c.height,
      css: c.getBoundingClientRect().width,
      dpr: devicePixelRatio,
    }));
    assert.ok(size.css > 600, `canvas ${size.css} px wide`);
    assert.equal(size.w, Math.round(size.css * size.dpr));
  });

  test("hover: the tooltip gives name, size and share; the status line the path", async () => {
    const point = await pointOfFolder(`${FIXTURE}/media`);
    await page.mouse.move(point.x, point.y);
    await textBecomes(tooltip.locator("div").first(), "media");
    // The sizes are what du says of the folder and of the volume's top folder.
    const media = du(backend, `${FIXTURE}/media`);
    const share = ((media / du(backend, FIXTURE)) * 100).toFixed(1);
    await textBecomes(
      tooltip.locator("div").nth(1),
      `${sizeText(media)} · ${share}% of this folder`,
    );
    assert.equal((await mapStatus.textContent()).trim(), `${FIXTURE}/media`);
    await screenshot(page, "treemap-hover");
  });

  test("a click on a folder's area enters it, Back and Backspace return", async () => {
    const point = await pointOfFolder(`${FIXTURE}/media`);
    await page.mouse.click(point.x, point.y);
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "media"]));
    await painted(`${FIXTURE}/media`);
    // Inside: two files; a click on one selects it and stays.
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + 20, box.y + 20);
    assert.deepEqual(await crumbLabels(page), ["fixture", "media"]);
    assert.match(
      (await mapStatus.textContent()).trim(),
      /^\/mnt\/fixture\/media\/(movie|song)\.bin$/,
    );

    await $.back.click();
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
    await painted(FIXTURE);

    // The keyboard. Coming back out of "media" left it selected: Enter enters it again,
    // Backspace goes back; an arrow moves the selection to a neighbour of the same level.
    await page.mouse.move(0, 0);
    await textBecomes(mapStatus, `${FIXTURE}/media`);
    await canvas.locator("..").focus();
    await page.keyboard.press("Enter");
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture", "media"]));
    await painted(`${FIXTURE}/media`);
    await page.keyboard.press("Backspace");
    await eventually(async () => assert.deepEqual(await crumbLabels(page), ["fixture"]));
    await painted(FIXTURE);
    await textBecomes(mapStatus, `${FIXTURE}/media`);
    await page.keyboard.press("ArrowUp");
    await textBecomes(mapStatus, `${FIXTURE}/big.iso`);
    await page.keyboard.press("ArrowLeft");
    await textBecomes(mapStatus, `${FIXTURE}/many`);
    await screenshot(page, "treemap");
  });

  test("right click opens the row menu for the tile", async () => {
    const point = await pointOfFolder(`${FIXTURE}/media`);
    await page.mouse.click(point.x, point.y, { button: "right" });
    await $.menu.waitFor();
    assert.deepEqual(await $.menu.getByRole("menuitem").allTextContents(), [
      "Open",
      "Show in File Manager",
      "Copy Path",
      "Move to Trash",
    ]);
    await page.keyboard.press("Escape");
  });

  test("back to the table, and no page errors along the way", async () => {
    await page.getByRole("button", { name: "Table", exact: true }).click();
    await eventually(async () => assert.ok((await $.rows.count()) > 0));
    const favicon =
      "console error: Failed to load resource: the server responded with a status of 404 (Not Found)";
    const problems = [...browser.problems];
    for (let i = 0; i < faviconMisses; i++) {
      const k = problems.indexOf(favicon);
      if (k >= 0) problems.splice(k, 1);
    }
    assert.deepEqual(problems, []);
  });
});
