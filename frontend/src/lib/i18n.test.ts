import { afterEach, describe, expect, it } from "vitest";
import {
  browserLanguage,
  changeLanguage,
  chooseLanguage,
  i18n,
  rememberedLanguage,
} from "./i18n";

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

describe("texts with a count", () => {
  afterEach(() => changeLanguage("en"));

  // Intl.PluralRules' categories pick the form: English one/other; Romanian one, few (0, 2 to
  // 19, and any number ending in 01 to 19 past 100) and other, which takes "de".
  it.each([
    [0, "0 files", "0 fișiere"],
    [1, "1 file", "1 fișier"],
    [2, "2 files", "2 fișiere"],
    [19, "19 files", "19 fișiere"],
    [20, "20 files", "20 de fișiere"],
    [101, "101 files", "101 fișiere"],
    [120, "120 files", "120 de fișiere"],
    [1000, "1,000 files", "1.000 de fișiere"],
    [34129, "34,129 files", "34.129 de fișiere"],
    [1_000_000, "1,000,000 files", "1.000.000 de fișiere"],
  ])("%d reads %j and %j", async (count, english, romanian) => {
    await changeLanguage("en");
    expect(i18n.t("find.fileCount", { count })).toBe(english);
    await changeLanguage("ro");
    expect(i18n.t("find.fileCount", { count })).toBe(romanian);
  });

  it.each([
    ["en", 1, "1 match", "Ready — 1 folder, 1 file, 3.0 GB"],
    ["en", 2, "2 matches", "Ready — 2 folders, 2 files, 3.0 GB"],
    ["ro", 1, "1 potrivire", "Gata — 1 dosar, 1 fișier, 3,0 GB"],
    ["ro", 2, "2 potriviri", "Gata — 2 dosare, 2 fișiere, 3,0 GB"],
    ["ro", 20, "20 de potriviri", "Gata — 20 de dosare, 20 de fișiere, 3,0 GB"],
  ])("in %s, %d: %j, %j", async (language, count, matches, ready) => {
    await changeLanguage(language);
    expect(i18n.t("find.matches", { count })).toBe(matches);
    expect(
      i18n.t("status.ready", {
        folders: i18n.t("counts.folders", { count }),
        files: i18n.t("counts.files", { count }),
        size: "3,0 GB".replace(",", language === "en" ? "." : ","),
      }),
    ).toBe(ready);
  });

  it("keeps the English texts of many word for word", async () => {
    await changeLanguage("en");
    expect(
      i18n.t("status.scanning", {
        count: 2393613,
        size: "1.8 TB",
        duration: "1:01",
      }),
    ).toBe("Scanning... 2,393,613 items | 1.8 TB | 1:01");
    expect(i18n.t("find.someMatches", { shown: 10000, count: 34129 })).toBe(
      "10,000 of 34,129 matches shown",
    );
  });

  it("has every count form in both languages", () => {
    // Romanian has a few form wherever English has an other form, and no key of its own.
    const forms = (tree: object, prefix = ""): string[] =>
      Object.entries(tree).flatMap(([k, v]) =>
        typeof v === "string"
          ? [prefix + k]
          : forms(v as object, `${prefix}${k}.`),
      );
    const en = forms(i18n.getResourceBundle("en", "translation") as object);
    const ro = forms(i18n.getResourceBundle("ro", "translation") as object);
    const few = en
      .filter((k) => k.endsWith("_other"))
      .map((k) => k.replace(/_other$/, "_few"));
    expect(ro.sort()).toEqual([...en, ...few].sort());
    for (const k of en.filter((k) => k.endsWith("_other")))
      expect(en).toContain(k.replace(/_other$/, "_one"));
  });
});

describe("the first language", () => {
  afterEach(() => localStorage.clear());

  it.each([
    [["ro-RO", "en-US"], "ro"],
    [["fr-FR", "ro"], "ro"],
    [["en-GB"], "en"],
    [["fr-FR", "de"], "en"],
    [[], "en"],
  ])("of a browser that lists %j is %s", (languages, code) => {
    expect(browserLanguage(languages)).toBe(code);
  });

  it("is the one the user chose, from one start to the next", async () => {
    expect(rememberedLanguage()).toBeNull();
    await chooseLanguage("ro");
    expect(i18n.language).toBe("ro");
    expect(rememberedLanguage()).toBe("ro");
    await chooseLanguage("en");
    expect(rememberedLanguage()).toBe("en");
    localStorage.setItem("orvane-brimlow.language", "xx");
    expect(rememberedLanguage()).toBeNull();
  });
});
