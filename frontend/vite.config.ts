import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";
import { en } from "./src/lib/locales/en.ts";
import { ro } from "./src/lib/locales/ro.ts";

// Tests read counts and dates as a US English user at UTC would, whatever this machine's
// locale: the forked test workers inherit these before their first Intl call.
if (process.env.VITEST) {
  process.env.LC_ALL = "en_US.UTF-8";
  process.env.TZ = "UTC";
}

/**
 * Universal rules leave ::before and ::after alone. For a rule such as Tailwind's reset
 * (`*, ::before, ::after { ... }`), WebKit resolves both pseudo-elements of every element it
 * styles, which doubles the style work of each row a folder draws in WebKitGTK, the window's
 * engine. The page draws no generated content (no `content` anywhere), so those boxes are
 * never made and the rule has nothing to reset there. A `before:` or `after:` utility, if
 * one is ever used, resets its own box.
 */
const universalRulesWithoutPseudoElements = {
  postcssPlugin: "universal-rules-without-pseudo-elements",
  Rule(rule: { selectors: string[] }) {
    if (!rule.selectors.includes("*")) return;
    const kept = rule.selectors.filter(
      (s) => !/^::?(before|after)$/.test(s.trim()),
    );
    if (kept.length !== rule.selectors.length) rule.selectors = kept;
  },
};

/**
 * The desktop window's own texts (its menu, file choosers and dialogs) are the catalogue's
 * `window` group: the build writes that group of each language to window-texts.json beside
 * index.html, and the program reads it from the page files it embeds. One list of texts, kept
 * in the catalogue with the page's.
 */
const windowTexts: Plugin = {
  name: "window-texts",
  generateBundle() {
    this.emitFile({
      type: "asset",
      fileName: "window-texts.json",
      source: `${JSON.stringify({ en: en.window, ro: ro.window }, null, 2)}\n`,
    });
  },
};

export default defineConfig({
  plugins: [react(), tailwindcss(), windowTexts],
  // Relative asset addresses: the page works wherever the shell serves it from.
  base: "./",
  css: { postcss: { plugins: [universalRulesWithoutPseudoElements] } },
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // One script and one style sheet: nothing to preload.
    modulePreload: { polyfill: false },
    // Readable function names in CPU profiles (bench/page/run.js --profile).
    minify: !process.env.ORVANE_PAGE_UNMINIFIED,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/testing/setup.ts"],
    css: false,
    restoreMocks: true,
    slowTestThreshold: 5000,
    // A busy machine (a build beside the tests) can take several seconds for one test's
    // user events; the limit only catches a test that hangs.
    testTimeout: 30000,
  },
});
