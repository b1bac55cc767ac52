// Where things are on the page, found by role, visible text or the page's own data-slot marks,
// and the few display rules the tests state for themselves (sizes, percents, colours).

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repoRoot } from "./backend.js";

export function ui(page) {
  const cards = page.locator('[data-slot="drive-card"]');
  // Only the rows of entries: the windowed body also holds spacer rows above and below them.
  const rows = page.locator("tbody tr[data-row]");
  return {
    updateScreen: page.getByRole("status"),
    spinner: page.locator('[data-slot="spinner"]'),
    statusBar: page.locator("footer"),
    main: page.locator("main"),
    cards,
    /** The card of the volume mounted at `mountPath`. */
    card: (mountPath) => cards.filter({ has: page.getByText(mountPath, { exact: true }) }),
    /** The rescan button of that card, which lies beside the card's own button. */
    rescan: (mountPath) =>
      cards
        .filter({ has: page.getByText(mountPath, { exact: true }) })
        .locator('[data-slot="drive-rescan"]'),
    /** The lines of use of that card: "… used", "… free", "…% of … · fs". */
    cardUse: (mountPath) => {
      const card = cards.filter({ has: page.getByText(mountPath, { exact: true }) });
      return {
        used: card.locator('[data-slot="drive-used"]'),
        free: card.locator('[data-slot="drive-free"]'),
        ofTotal: card.locator('[data-slot="drive-of-total"]'),
      };
    },
    rows,
    /** The table row of the entry called `name`. */
    row: (name) =>
      rows.filter({
        has: page.locator("td:first-child bdi").getByText(name, { exact: true }),
      }),
    header: (title) => page.getByRole("columnheader", { name: title }),
    crumbs: page.locator("main nav button"),
    back: page.locator('[data-slot="back"]'),
    forward: page.locator('[data-slot="forward"]'),
    menu: page.getByRole("menu"),
    menuItem: (label) => page.getByRole("menuitem", { name: label, exact: true }),
    dialog: page.getByRole("alertdialog"),
  };
}

/** The names in the table, top to bottom. */
export async function rowNames(page) {
  return page.locator("tbody tr[data-row] td:first-child bdi").allTextContents();
}

/** The names of the rows that are there now: without the entries gone since an earlier scan. */
export async function liveRowNames(page) {
  return page.locator("tbody tr[data-row]:not([data-gone]) td:first-child bdi").allTextContents();
}

/** The crumb labels, left to right. */
export async function crumbLabels(page) {
  return page.locator("main nav button").allTextContents();
}

/** The text of each cell of a row: name, size, share, items, modified. */
export async function rowCells(row) {
  return (await row.locator("td").allTextContents()).map((t) => t.trim());
}

/** The status bar's left part (the scan line, the ready line or the select line). */
export async function statusLeft(page) {
  return (await page.locator("footer > :first-child").textContent())?.trim();
}

/**
 * The one-line summary under the table ("6 folders, 2 files — 29 MB"), without what the bar
 * beside it says (the space a scan did not find, the selection).
 */
export function summaryLine(page, pattern) {
  return page.locator("main span").filter({ hasText: pattern }).last();
}

/** The computed background colour of the first element `locator` finds. */
export async function backgroundColour(locator) {
  return locator.first().evaluate((el) => getComputedStyle(el).backgroundColor);
}

/** Whether `locator`'s element is disabled. */
export async function isDisabled(locator) {
  return locator.evaluate((el) => el.disabled === true);
}

// The display rules the tests hold the page to, written out here rather than imported from the
// page, so that a change to one of them shows up as a failing test.

/** Base-1024 units; one decimal below 10 units, none from there on. */
export function sizeText(bytes, language = "en") {
  if (bytes === 0) return "0 B";
  const units = ["B", "KB", "MB", "GB", "TB", "PB"];
  let k = 0;
  while (k < units.length - 1 && bytes >= 1024 ** (k + 1)) k++;
  const v = bytes / 1024 ** k;
  const text = `${v < 10 ? v.toFixed(1) : Math.round(v)}`;
  return `${language === "ro" ? text.replace(".", ",") : text} ${units[k]}`;
}

/**
 * The names of `entries` ({name, size, folder}) in the table's order by size: folders first,
 * largest first (smallest with "asc"), equal sizes in the listing's order, which is by name.
 */
export function namesBySize(entries, direction = "desc") {
  const sign = direction === "asc" ? 1 : -1;
  return [...entries]
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .sort((a, b) => Number(b.folder) - Number(a.folder) || sign * (a.size - b.size))
    .map((e) => e.name);
}

export const percentText = (p, language = "en") =>
  `${language === "ro" ? p.toFixed(1).replace(".", ",") : p.toFixed(1)}%`;

/** Usage bars of the volume cards. */
export const USAGE_COLOURS = {
  red: "rgb(239, 68, 68)",
  yellow: "rgb(234, 179, 8)",
  green: "rgb(34, 197, 94)",
};
export function usageColour(usedPercent) {
  if (usedPercent > 80) return USAGE_COLOURS.red;
  if (usedPercent > 60) return USAGE_COLOURS.yellow;
  return USAGE_COLOURS.green;
}

/** Share bars of the table rows. */
export const SHARE_COLOURS = {
  red: "rgb(248, 113, 113)",
  yellow: "rgb(250, 204, 21)",
  blue: "rgb(96, 165, 250)",
};

/** How many pixels of raw 8-bit RGB data have exactly the colour "rgb(R, G, B)". */
export function countPixels(rgb, colour) {
  const [r, g, b] = colour.match(/\d+/g).map(Number);
  let n = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    if (rgb[i] === r && rgb[i + 1] === g && rgb[i + 2] === b) n++;
  }
  return n;
}

/** The version the programs are built with, as the status bar shows it ("v1.8.0"). */
export function versionLabel() {
  const cmake = fs.readFileSync(path.join(repoRoot, "CMakeLists.txt"), "utf8");
  const match = /set\(ORVANE_APP_VERSION "([^"]+)"/.exec(cmake);
  assert.ok(match, "CMakeLists.txt names the version");
  return `v${match[1]}`;
}

/** Saves a screenshot of the whole page into e2e/screenshots/. */
export async function screenshot(page, name) {
  const dir = screenshotDir();
  await page.screenshot({ path: path.join(dir, `${name}.png`) });
}

export function screenshotDir() {
  const dir = path.join(repoRoot, "e2e", "screenshots");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
