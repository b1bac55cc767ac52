// The main views fit in both languages at the two common laptop sizes: no header runs into
// another, no label is cut where the line has room, and no count wraps onto a second line. The
// page is measured, not looked at: boxes of neighbours must not overlap, and an element that
// holds a single line of text must show all of it (scrollWidth <= clientWidth, and a field's
// placeholder no wider than the field).

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBackend, stopBackend } from "../lib/backend.js";
import { openBrowser } from "../lib/browser.js";
import { screenshot, statusLeft, ui } from "../lib/ui.js";
import { eventually } from "../lib/wait.js";

const FIXTURE = "/mnt/fixture";
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1400, height: 900 },
];
const LANGUAGES = [
  { code: "en", locale: "en-US", byKind: "By kind", search: "Search names", ready: "Ready" },
  { code: "ro", locale: "ro-RO", byKind: "După tip", search: "Caută nume", ready: "Gata" },
];

/**
 * What does not fit among the elements `selector` finds: pairs whose boxes overlap (for
 * neighbours in a row), and single-line texts cut or wrapped. Answers a list of faults.
 */
function faultsOf(page, selector, { overlap = false, oneLine = true } = {}) {
  return page.evaluate(
    ({ selector, overlap, oneLine }) => {
      const faults = [];
      const shown = [...document.querySelectorAll(selector)].filter((el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0;
      });
      const name = (el) => (el.textContent || el.getAttribute("placeholder") || "").trim();
      // The boxes of the element's text, line by line: its own letters, not its padding.
      const textRects = (el) => {
        const rects = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.textContent.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          rects.push(...[...range.getClientRects()].filter((r) => r.width > 0));
        }
        // Icons belong to the label: a sort arrow that runs into the next header counts.
        for (const icon of el.querySelectorAll("svg")) {
          const r = icon.getBoundingClientRect();
          if (r.width > 0) rects.push(r);
        }
        return rects;
      };
      const textBox = (el) => {
        const rects = textRects(el);
        if (rects.length === 0) return el.getBoundingClientRect();
        return {
          left: Math.min(...rects.map((r) => r.left)),
          right: Math.max(...rects.map((r) => r.right)),
          top: Math.min(...rects.map((r) => r.top)),
          bottom: Math.max(...rects.map((r) => r.bottom)),
        };
      };
      if (overlap) {
        for (let i = 0; i + 1 < shown.length; i++) {
          const a = textBox(shown[i]);
          const b = textBox(shown[i + 1]);
          const sameLine = a.top < b.bottom && b.top < a.bottom;
          // A gap of at least a few pixels between two labels, or they read as one.
          if (sameLine && a.right > b.left - 4 && b.right > a.left - 4)
            faults.push(`"${name(shown[i])}" runs into "${name(shown[i + 1])}"`);
        }
      }
      for (const el of shown) {
        if (el instanceof HTMLInputElement) {
          // A field's placeholder: its text against the room inside the field.
          const style = getComputedStyle(el);
          const ctx = document.createElement("canvas").getContext("2d");
          ctx.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const room =
            el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          const width = ctx.measureText(el.placeholder).width;
          if (width > room + 0.5) faults.push(`placeholder "${el.placeholder}" is cut`);
          continue;
        }
        if (el.scrollWidth > el.clientWidth + 0.5) faults.push(`"${name(el)}" is cut`);
        // Content pushed out to the left (right-aligned labels) makes no scroll width.
        const box = el.getBoundingClientRect();
        const content = textBox(el);
        if (content.left < box.left - 0.5 || content.right > box.right + 0.5)
          faults.push(`"${name(el)}" spills out of its box`);
        if (oneLine) {
          // One line: every piece of text shares a band with the first.
          const rects = textRects(el);
          const wrapped = rects.some(
            (r) => r.top >= rects[0].bottom - 1 || r.bottom <= rects[0].top + 1,
          );
          if (wrapped) faults.push(`"${name(el)}" wraps`);
        }
      }
      return faults;
    },
    { selector, overlap, oneLine },
  );
}

describe("layouts that fit", { timeout: 300_000 }, () => {
  let backend;

  before(async () => {
    backend = await startBackend({ lang: "C.UTF-8" });
  });
  after(async () => {
    if (backend) await stopBackend(backend);
  });

  for (const language of LANGUAGES) {
    for (const size of SIZES) {
      test(`in ${language.code} at ${size.width}x${size.height}`, async () => {
        const browser = await openBrowser(backend.address, { locale: language.locale });
        const { page } = browser;
        const $ = ui(page);
        try {
          await page.setViewportSize(size);
          await page.goto(backend.address);
          await $.card(FIXTURE).first().waitFor({ timeout: 60_000 });
          await $.card(FIXTURE).click();
          await eventually(async () =>
            assert.ok((await statusLeft(page)).startsWith(`${language.ready} — `)),
          );
          await $.row("docs").waitFor();

          const faults = [
            ...(await faultsOf(page, "thead th > button", { overlap: true })),
            ...(await faultsOf(page, "tbody tr[data-row] td:not(:first-child)")),
            ...(await faultsOf(page, '[data-slot="drive-used"], [data-slot="drive-free"]')),
            ...(await faultsOf(page, '[data-slot="drive-of-total"]')),
            ...(await faultsOf(page, "footer > * > span, footer > span")),
            ...(await faultsOf(page, "main input")),
          ];
          await screenshot(page, `layout-table-${language.code}-${size.width}x${size.height}`);
          await page.getByRole("button", { name: language.byKind, exact: true }).click();
          await page.locator("[data-find] .tabular-nums").first().waitFor();
          faults.push(
            ...(await faultsOf(page, "[data-find] .tabular-nums:not(:has(*))")),
            ...(await faultsOf(page, "[data-find] button")),
          );
          await screenshot(page, `layout-kinds-${language.code}-${size.width}x${size.height}`);
          // Found rows: their sortable headers and the line of what was found, and where.
          await page.getByRole("searchbox", { name: language.search }).fill("*.pdf");
          await page.locator('[data-slot="find-results"] tbody tr[data-row]').first().waitFor();
          faults.push(
            ...(await faultsOf(page, '[data-slot="find-results"] th > button', { overlap: true })),
            ...(await faultsOf(page, '[data-slot="find-count"], [data-slot="find-searched"]')),
          );
          await screenshot(page, `layout-search-${language.code}-${size.width}x${size.height}`);
          assert.deepEqual(faults, []);
          assert.deepEqual(browser.problems, []);
        } finally {
          await browser.close();
        }
      });
    }
  }
});
