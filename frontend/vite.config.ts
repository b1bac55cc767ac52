import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Tests read counts and dates as a US English user at UTC would, whatever this machine's
// locale: the forked test workers inherit these before their first Intl call.
if (process.env.VITEST) {
  process.env.LC_ALL = "en_US.UTF-8";
  process.env.TZ = "UTC";
}

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Relative asset addresses: the page works wherever the shell serves it from.
  base: "./",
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
