// One backend and one browser for the tests of a describe(): what every browser test starts in
// its before() and ends in its after().

import { after, before } from "node:test";
import { startBackend, stopBackend } from "./backend.js";
import { openBrowser } from "./browser.js";
import { ui } from "./ui.js";

/**
 * Registers a before() that starts orvane-brimlow-web (`backend`: startBackend's options, or a
 * function that answers them when before() runs, for a fixture an earlier before() made) and
 * opens a browser on it (`browser`: openBrowser's options), and an after() that closes both,
 * whatever failed in between. Answers the session, whose fields before() sets: backend,
 * browser, page, and $ (the page's ui() locators). The page is not loaded yet: a test loads
 * it when its own set-up is done.
 */
export function useSession({ backend = {}, browser = {} } = {}) {
  const session = { backend: undefined, browser: undefined, page: undefined, $: undefined };
  before(async () => {
    session.backend = await startBackend(typeof backend === "function" ? backend() : backend);
    session.browser = await openBrowser(session.backend.address, browser);
    session.page = session.browser.page;
    session.$ = ui(session.page);
  });
  after(async () => {
    await session.browser?.close();
    if (session.backend) await stopBackend(session.backend);
  });
  return session;
}
