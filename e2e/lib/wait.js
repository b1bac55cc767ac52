// Waiting for what the page shows. The page follows the backend asynchronously (calls, events
// every 200 ms), so a check of the screen is retried until it holds, within a bound, and the
// last failure is reported when it never does. Nothing here waits for a fixed time.

import assert from "node:assert/strict";

const POLL_MS = 50;

/**
 * Runs `check` (which throws, typically through node:assert, while the condition does not hold)
 * until it passes; returns its result. Fails with the last error after `timeoutMs`.
 */
export async function eventually(check, { timeoutMs = 15_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (err) {
      if (Date.now() >= deadline) {
        err.message = `still failing after ${timeoutMs} ms: ${err.message}`;
        throw err;
      }
    }
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

/** Waits until `locator`'s text equals `expected` (a string or a RegExp it must match). */
export async function textBecomes(locator, expected, options) {
  return eventually(async () => {
    const text = (await locator.textContent({ timeout: 1_000 }))?.trim();
    if (expected instanceof RegExp) assert.match(text ?? "", expected);
    else assert.equal(text, expected);
    return text;
  }, options);
}
