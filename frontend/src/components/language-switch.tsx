import { useTranslation } from "react-i18next";
import { LANGUAGES, chooseLanguage, shownLanguage } from "@/lib/i18n";

/** English / Română: the user's pick is shown at once and kept for the next start. */
export function LanguageSwitch() {
  // Drawn again on every change of language, so the shown choice follows a change from start-up.
  const { t } = useTranslation();
  return (
    <label className="flex items-center gap-2 text-xs text-muted-foreground">
      <span className="shrink-0">{t("language.label")}</span>
      <select
        data-slot="language-switch"
        className="min-w-0 flex-1 rounded-md border bg-background px-1.5 py-1 text-xs text-foreground"
        value={shownLanguage()}
        onChange={(e) => void chooseLanguage(e.target.value)}
      >
        {LANGUAGES.map((l) => (
          <option key={l.code} value={l.code} lang={l.code}>
            {l.name}
          </option>
        ))}
      </select>
    </label>
  );
}
