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
