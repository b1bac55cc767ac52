import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { i18n } from "@/lib/i18n";

// jsdom has no layout: the menu and dialog primitives measure their anchor with these.
class ResizeObserverStub {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??=
  ResizeObserverStub as unknown as typeof ResizeObserver;

afterEach(async () => {
  cleanup();
  delete window.go;
  delete window.runtime;
  // The language switch's pick is kept in the page's storage; each test starts without one.
  localStorage.clear();
  await i18n.changeLanguage("en");
});
