import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { App, reasonOf } from "@/lib/bridge";

export interface FolderPickerProps {
  /** Called with the folder's cleaned path once the backend took it as a folder. */
  onChosen: (path: string) => void;
}

/** The folder part and the name being typed of a path: "/home/an" is "/home" and "an". */
export function splitTyped(text: string): { folder: string; prefix: string } {
  const at = text.lastIndexOf("/");
  if (at < 0) return { folder: "", prefix: text };
  return {
    folder: at === 0 ? "/" : text.slice(0, at),
    prefix: text.slice(at + 1),
  };
}

const SHOWN = 8;

/**
 * The folders in the folder typed so far, while the field is open; none while what is typed
 * is no absolute path. Answers can come back in any order: only the one for the latest text is
 * taken.
 */
export function useSubfolderSuggestions(text: string, open: boolean) {
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const asked = useRef(0);
  useEffect(() => {
    if (!open) return;
    const { folder, prefix } = splitTyped(text);
    if (!folder.startsWith("/")) {
      setSuggestions([]);
      return;
    }
    const ticket = ++asked.current;
    App.ListSubfolders(folder, prefix).then(
      (list) => {
        if (ticket === asked.current)
          setSuggestions(Array.isArray(list) ? list : []);
      },
      () => {
        if (ticket === asked.current) setSuggestions([]);
      },
    );
  }, [text, open]);
  return suggestions;
}

/**
 * "Scan Folder…": a field for the folder's path that offers the folders in the folder typed so
 * far (the backend lists them). The browser program has no native chooser, and in the window the
 * field is quicker for a path one knows. A path that is not a folder is refused with the
 * backend's reason and changes nothing.
 */
export function FolderPicker({ onChosen }: FolderPickerProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const suggestions = useSubfolderSuggestions(text, open);

  const submit = async () => {
    const path = text.trim();
    if (path === "") return;
    setBusy(true);
    setError(null);
    try {
      const chosen = await App.ChooseFolder(path);
      setText("");
      setOpen(false);
      onChosen(chosen);
    } catch (err) {
      setError(t("folders.failed", { reason: reasonOf(err) }));
    } finally {
      setBusy(false);
    }
  };

  if (!open) {
    return (
      <Button
        variant="outline"
        size="sm"
        className="mt-4 w-full"
        data-slot="scan-folder"
        onClick={() => {
          setOpen(true);
          setError(null);
        }}
      >
        {t("folders.scanFolder")}
      </Button>
    );
  }

  const shownFolder = splitTyped(text).folder;
  return (
    <form
      className="mt-4 flex flex-col gap-1"
      data-slot="folder-picker"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <label className="text-xs font-medium" htmlFor="folder-picker-field">
        {t("folders.fieldLabel")}
      </label>
      <input
        id="folder-picker-field"
        ref={field}
        autoFocus
        type="text"
        spellCheck={false}
        autoComplete="off"
        value={text}
        placeholder={t("folders.placeholder")}
        aria-invalid={error !== null}
        className="w-full rounded-md border bg-background px-2 py-1 text-xs"
        onChange={(event) => {
          setText(event.currentTarget.value);
          setError(null);
        }}
        onKeyDown={(event) => {
          if (event.key === "Escape") setOpen(false);
          // Tab takes the one folder offered, as a shell completes a name.
          if (event.key === "Tab" && suggestions.length === 1) {
            event.preventDefault();
            setText(`${suggestions[0]}/`);
          }
        }}
      />
      {suggestions.length > 0 && (
        <ul
          aria-label={t("folders.suggestions", { folder: shownFolder })}
          data-slot="folder-suggestions"
          className="flex max-h-40 flex-col overflow-y-auto rounded-md border text-xs"
        >
          {suggestions.slice(0, SHOWN).map((path) => (
            <li key={path}>
              <button
                type="button"
                className="w-full truncate px-2 py-0.5 text-left hover:bg-accent/50"
                onClick={() => {
                  setText(`${path}/`);
                  field.current?.focus();
                }}
              >
                {path.slice(path.lastIndexOf("/") + 1)}
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex gap-1">
        <Button
          type="submit"
          size="sm"
          className="flex-1"
          disabled={busy || text.trim() === ""}
        >
          {t("folders.scan")}
        </Button>
        <Button
          type="button"
          variant="ghost"
          size="sm"
          onClick={() => setOpen(false)}
        >
          {t("folders.close")}
        </Button>
      </div>
      {error !== null && (
        <p
          role="alert"
          data-slot="folder-picker-error"
          className="text-xs break-words text-destructive"
        >
          {error}
        </p>
      )}
    </form>
  );
}
