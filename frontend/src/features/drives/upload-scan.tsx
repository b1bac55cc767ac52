import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { UPLOAD_TOO_LARGE, uploadScanFile } from "@/lib/bridge";
import type { ImportedScan } from "@/lib/types";

export interface UploadScanProps {
  /** Called with each scan the backend imported; its card arrives by the "scan:imported" event. */
  onImported: (scan: ImportedScan) => void;
  /** The card selected: an error of an upload goes once another card is chosen. */
  selected?: string | null;
}

/**
 * What a failed upload says: what the file is not, in the user's words, with the reader's own
 * words and byte offset after it for the curious. Errors that are not about the file's content
 * (the disk, the connection) are said as they are.
 */
function uploadError(
  t: ReturnType<typeof useTranslation>["t"],
  name: string,
  error: string,
): string {
  if (/ at byte \d+$/.test(error)) {
    return /^unexpected end of file/.test(error)
      ? t("imported.cutShort", { name, detail: error })
      : t("imported.notAScanFile", { name, detail: error });
  }
  return t("imported.uploadFailed", { name, error });
}

/**
 * Opens a scan exported elsewhere (ncdu's JSON format) from a file the user picks: the file is
 * sent to the backend, which imports it as `--open` does. The browser program has no native file
 * chooser of its own, so this is its way in.
 */
export function UploadScan({ onImported, selected = null }: UploadScanProps) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // A card chosen later takes the error away; the card of a file of the same pick, selected as
  // it is imported, leaves the errors of the pick's other files.
  const shownFor = useRef(selected);
  const importedNow = useRef(new Set<string>());
  useEffect(() => {
    if (shownFor.current === selected) return;
    shownFor.current = selected;
    if (selected !== null && importedNow.current.has(selected)) return;
    importedNow.current = new Set();
    setError(null);
  }, [selected]);

  const handleFiles = async (files: FileList | null) => {
    const picked = files ? Array.from(files) : [];
    if (input.current) input.current.value = "";
    if (picked.length === 0) return;
    setError(null);
    importedNow.current = new Set();
    for (const file of picked) {
      setBusy(file.name);
      try {
        const scan = await uploadScanFile(file);
        importedNow.current.add(scan.path);
        onImported(scan);
      } catch (err) {
        // The backend names the file as the page sent it; the message names it once.
        const text = String(err);
        const error = text.startsWith(`${file.name}: `)
          ? text.slice(file.name.length + 2)
          : text;
        setError(
          err === UPLOAD_TOO_LARGE
            ? t("imported.uploadTooLarge", { name: file.name })
            : uploadError(t, file.name, error),
        );
      }
    }
    setBusy(null);
  };

  return (
    <div className="mt-4 flex flex-col gap-1" data-slot="upload-scan">
      <input
        ref={input}
        type="file"
        accept=".json,application/json"
        multiple
        hidden
        data-slot="upload-scan-input"
        onChange={(event) => void handleFiles(event.currentTarget.files)}
      />
      <Button
        variant="outline"
        size="sm"
        disabled={busy !== null}
        onClick={() => input.current?.click()}
      >
        {busy !== null
          ? t("imported.uploading", { name: busy })
          : t("imported.upload")}
      </Button>
      {error !== null && (
        <p
          role="alert"
          data-slot="upload-scan-error"
          className="text-xs break-words text-destructive"
        >
          {error}
        </p>
      )}
    </div>
  );
}
