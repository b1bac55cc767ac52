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
  await i18n.changeLanguage("en");
});
