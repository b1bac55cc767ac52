// The catalogue set-up: both languages loaded before the first drawing, English current and as
// the fallback, values inserted as they are (React renders every text as text, never markup).

import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { en, type Catalogue } from "./locales/en";
import { ro } from "./locales/ro";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: Catalogue };
  }
}

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: { en: { translation: en }, ro: { translation: ro } },
  lng: "en",
  fallbackLng: "en",
  interpolation: { escapeValue: false },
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
  if (typeof document === "undefined") return;
  document.documentElement.lang = i18n.resolvedLanguage ?? i18n.language;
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
