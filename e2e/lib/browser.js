// Debian's Chromium, headless, driven by playwright-core. The flags keep it off the network
// (this machine has none, and Chromium's own background connections would only fail) and start
// it on a fresh, empty profile that is removed afterwards.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.ORVANE_CHROMIUM ?? "/usr/bin/chromium";

// Profiles still in use; removed when the test process ends without closing its browser.
const profiles = new Set();
process.on("exit", () => {
  for (const profile of profiles) fs.rmSync(profile, { recursive: true, force: true });
});

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Opens a browser window of 1280×800 on `address`'s origin, with the clipboard usable by the
 * page, at UTC and in US English (or `locale`), so that counts and dates read the same on every
 * machine. Returns { context, page, problems, close }.
 */
export async function openBrowser(address, { locale = "en-US" } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-e2e-chromium-"));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: FLAGS,
      viewport: { width: 1280, height: 800 },
      locale,
      timezoneId: "UTC",
      permissions: ["clipboard-read", "clipboard-write"],
    });
  } catch (err) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw err;
  }
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(address).origin,
  });
  profiles.add(profile);
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(`console error: ${msg.text()}`);
  });
  // A missing file (a favicon included) is a fault even when the engine logs nothing for it.
  page.on("response", (response) => {
    if (response.status() >= 400) {
      problems.push(`HTTP ${response.status()}: ${new URL(response.url()).pathname}`);
    }
  });
  return {
    context,
    page,
    /** Errors the page reported (uncaught exceptions and console errors), oldest first. */
    problems,
    async close() {
      try {
        await context.close();
      } finally {
        fs.rmSync(profile, { recursive: true, force: true });
        profiles.delete(profile);
      }
    },
  };
}
