import { useState } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { reasonOf } from "@/lib/bridge";

export interface ExclusionsPanelProps {
  patterns: string[];
  /** Where the patterns are kept ("" when nowhere), shown so a user can find the file. */
  configFile: string;
  /** Sets the whole list; rejects with the backend's reason, and then nothing changed. */
  onSave: (patterns: string[]) => Promise<void>;
  /** Scans the selected card once leaving nothing out; absent when nothing is selected. */
  onScanWithout?: () => void;
}

/**
 * The settings panel of exclusions: the patterns later scans leave out (listed, never opened,
 * counted in no total), one to add, a remove button on each, and a scan of the selected card
 * without them. A pattern the backend cannot parse is refused with its reason.
 */
export function ExclusionsPanel({
  patterns,
  configFile,
  onSave,
  onScanWithout,
}: ExclusionsPanelProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);

  const save = async (next: string[]) => {
    setError(null);
    try {
      await onSave(next);
      return true;
    } catch (err) {
      setError(t("exclusions.refused", { reason: reasonOf(err) }));
      return false;
    }
  };

  return (
    <details className="mt-4 text-xs" data-slot="exclusions-panel">
      <summary className="cursor-pointer font-semibold tracking-wider text-muted-foreground uppercase">
        {t("exclusions.title")}
      </summary>
      <p className="mt-2 text-muted-foreground">
        {t("exclusions.description")}
      </p>
      {patterns.length === 0 ? (
        <p className="mt-2 text-muted-foreground">{t("exclusions.none")}</p>
      ) : (
        <ul
          className="mt-2 flex flex-col gap-1"
          aria-label={t("exclusions.title")}
        >
          {patterns.map((pattern) => (
            <li
              key={pattern}
              className="flex items-center justify-between gap-1 rounded border px-2 py-0.5"
            >
              <code className="min-w-0 truncate">{pattern}</code>
              <IconButton
                label={t("exclusions.remove", { pattern })}
                icon="x"
                iconClassName="size-3"
                className="h-5 w-5 shrink-0"
                onClick={() => void save(patterns.filter((p) => p !== pattern))}
              />
            </li>
          ))}
        </ul>
      )}
      <form
        className="mt-2 flex gap-1"
        onSubmit={(event) => {
          event.preventDefault();
          const pattern = text.trim();
          if (pattern === "" || patterns.includes(pattern)) {
            setText("");
            return;
          }
          void save([...patterns, pattern]).then((ok) => {
            if (ok) setText("");
          });
        }}
      >
        <input
          type="text"
          spellCheck={false}
          autoComplete="off"
          value={text}
          aria-label={t("exclusions.placeholder")}
          placeholder={t("exclusions.placeholder")}
          aria-invalid={error !== null}
          className="min-w-0 flex-1 rounded-md border bg-background px-2 py-1"
          onChange={(event) => {
            setText(event.currentTarget.value);
            setError(null);
          }}
        />
        <Button type="submit" size="sm" variant="outline">
          {t("exclusions.add")}
        </Button>
      </form>
      {error !== null && (
        <p
          role="alert"
          data-slot="exclusions-error"
          className="mt-1 break-words text-destructive"
        >
          {error}
        </p>
      )}
      <Button
        variant="outline"
        size="sm"
        className="mt-2 w-full"
        disabled={!onScanWithout}
        title={t("exclusions.scanWithoutHint")}
        onClick={onScanWithout}
      >
        {t("exclusions.scanWithout")}
      </Button>
      {configFile !== "" && (
        <p className="mt-1 break-all text-muted-foreground/70">
          {t("exclusions.keptIn", { file: configFile })}
        </p>
      )}
    </details>
  );
}
