// The catalogue set-up: both languages loaded before the first drawing, the remembered choice
// (or English) current and English as the fallback, values inserted as they are (React renders
// every text as text, never markup). A text with a count has one form per plural category of
// its language (key_one, key_few, key_other: Intl.PluralRules' categories), picked by the
// `count` value; every number put into a text is written in the language's convention.

import i18next, { type FormatterModule } from "i18next";
import { initReactI18next } from "react-i18next";
import { formatCount, setFormatLanguage } from "./format";
import { en, type Catalogue } from "./locales/en";
import { ro } from "./locales/ro";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: Catalogue };
  }
}

/** The languages the page speaks, each named in itself, as the language switch offers them. */
export const LANGUAGES = [
  { code: "en", name: "English" },
  { code: "ro", name: "Română" },
] as const;

const STORAGE_KEY = "orvane-brimlow.language";

function spoken(code: unknown): string | null {
  if (typeof code !== "string") return null;
  const primary = code.toLowerCase().split(/[-_]/)[0];
  return LANGUAGES.some((l) => l.code === primary) ? (primary ?? null) : null;
}

/** The language the user picked with the switch, if any (kept from one run to the next). */
export function rememberedLanguage(): string | null {
  try {
    return spoken(globalThis.localStorage?.getItem(STORAGE_KEY));
  } catch {
    return null; // storage refused (a private window): nothing was remembered
  }
}

/**
 * The first language the browser's user lists that the page speaks, or English: for the
 * browser program, where the machine's locale is the server's, not the reader's.
 */
export function browserLanguage(languages: readonly string[]): string {
  for (const code of languages) {
    const found = spoken(code);
    if (found) return found;
  }
  return "en";
}

// Numbers that a text receives (a count, a total) are written here, so "{{count}} files" and
// the like group their digits as the language does; texts (sizes, names) pass unchanged.
const numbersInLanguage: FormatterModule = {
  type: "formatter",
  init() {},
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- i18next's own signature
  format: (value: any, _format?: string, lng?: string): string =>
    typeof value === "number" ? formatCount(value, lng ?? "en") : value,
  add() {},
  addCached() {},
};

export const i18n = i18next.createInstance();

const initial = rememberedLanguage() ?? "en";
setFormatLanguage(initial);

void i18n
  .use(initReactI18next)
  .use(numbersInLanguage)
  .init({
    resources: { en: { translation: en }, ro: { translation: ro } },
    lng: initial,
    fallbackLng: "en",
    interpolation: { escapeValue: false, alwaysFormat: true },
    // Resources are inline, so initialisation can finish before the first drawing.
    initAsync: false,
    returnNull: false,
  });

// i18next works every text out afresh, which costs WebKitGTK (the window's engine) a tenth of a
// millisecond and more a text, and a folder's drawing asks for dozens. A text with no values to
// put in depends on its key and its language only, so the first answer is kept.
const FIXED_OPTIONS = new Set(["lng", "lngs", "ns", "keyPrefix"]);
const keptTexts = new Map<string, string>();
const translate = i18n.t.bind(i18n) as unknown as (
  ...args: unknown[]
) => unknown;

function withoutValues(
  options: unknown,
): options is
  | { lng?: unknown; lngs?: unknown; ns?: unknown; keyPrefix?: unknown }
  | undefined {
  if (options === undefined) return true;
  if (typeof options !== "object" || options === null) return false;
  for (const [name, value] of Object.entries(options)) {
    if (!FIXED_OPTIONS.has(name)) return false;
    if (name === "keyPrefix" && value) return false;
  }
  return true;
}

i18n.t = ((key: unknown, options?: unknown, ...rest: unknown[]) => {
  if (typeof key !== "string" || rest.length > 0 || !withoutValues(options))
    return translate(key, options, ...rest);
  // A translator made for a list of languages (`lngs`) looks the key up in that list.
  const lng = options?.lng ?? options?.lngs ?? i18n.language;
  const id = `${String(lng)}\n${String(options?.ns ?? "")}\n${key}`;
  let text = keptTexts.get(id);
  if (text === undefined) {
    const answer = translate(key, options);
    if (typeof answer !== "string") return answer;
    text = answer;
    keptTexts.set(id, text);
  }
  return text;
}) as unknown as typeof i18n.t;

// The document says which language it is in, so that a screen reader speaks it with the right
// voice and the engine hyphenates and picks fonts for it: the language actually shown, so a
// code without a catalogue ("fr") marks the page as English.
function markDocumentLanguage() {
  setFormatLanguage(shownLanguage());
  if (typeof document === "undefined") return;
  document.documentElement.lang = shownLanguage();
}

/** The language the page is shown in: "en" or "ro" ("fr" is shown in English). */
export function shownLanguage(): string {
  return spoken(i18n.resolvedLanguage) ?? "en";
}
i18n.on("languageChanged", markDocumentLanguage);
markDocumentLanguage();

/**
 * Makes `code` the current language. Codes without a catalogue ("fr", "de") fall back to
 * English key by key, so any text the system reports is safe to pass.
 */
export function changeLanguage(code: unknown): Promise<unknown> {
  if (typeof code !== "string" || code === "") return Promise.resolve();
  return i18n.changeLanguage(code);
}

/** The user's pick in the language switch: shown at once and remembered for the next start. */
export function chooseLanguage(code: string): Promise<unknown> {
  try {
    globalThis.localStorage?.setItem(STORAGE_KEY, code);
  } catch {
    // Not remembered, but still shown.
  }
  return changeLanguage(code);
}
