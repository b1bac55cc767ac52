import { describe, expect, it } from "vitest";
import { changeLanguage, i18n } from "./i18n";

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

describe("texts", () => {
  it("follow the language, values and all, through the page's own translator", async () => {
    // As the components' translators call it.
    const t = () => i18n.getFixedT(i18n.language);
    await changeLanguage("en");
    expect(t()("table.name")).toBe("Name");
    expect(t()("table.label", { folder: "a" })).toBe("Contents of a");
    expect(t()("table.label", { folder: "b" })).toBe("Contents of b");
    await changeLanguage("ro");
    expect(t()("table.name")).toBe("Nume");
    expect(t()("table.label", { folder: "a" })).toBe("Conținutul dosarului a");
    await changeLanguage("en");
    expect(t()("table.name")).toBe("Name");
    // A key of no catalogue reads as itself, in every language.
    expect(i18n.t("no.such.key" as "table.name")).toBe("no.such.key");
  });
});
