import { describe, expect, it } from "vitest";
import { changeLanguage } from "./i18n";

describe("the document's language", () => {
  it.each([
    ["ro", "ro"],
    ["en", "en"],
    // A language without a catalogue is shown in English, and said to be.
    ["fr", "en"],
  ])("follows a change to %s as %s", async (code, lang) => {
    await changeLanguage(code);
    expect(document.documentElement.lang).toBe(lang);
  });
});
