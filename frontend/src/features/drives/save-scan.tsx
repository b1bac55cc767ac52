import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { App, scanDownloadAddress } from "@/lib/bridge";

export interface SaveScanProps {
  /** The card selected, or null. */
  selected: string | null;
  /** Bumped whenever a scan ends, so whether there is something to save is asked again. */
  scansEnded: number;
}

/**
 * The browser program's "Save scan…": a download of the selected card's export, the file the
 * window's "Save Scan As…" writes. Offered only when there is a finished scan to save; the
 * window itself saves through its menu, so nothing shows there.
 */
export function SaveScan({ selected, scansEnded }: SaveScanProps) {
  const { t } = useTranslation();
  const [offered, setOffered] = useState(false);
  const [saveable, setSaveable] = useState(false);

  useEffect(() => {
    App.OffersDownloads().then(
      (yes) => setOffered(yes === true),
      () => {},
    );
  }, []);

  useEffect(() => {
    setSaveable(false);
    if (!offered || selected === null) return;
    let live = true;
    App.CanSaveScan(selected).then(
      (yes) => {
        if (live) setSaveable(yes === true);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [offered, selected, scansEnded]);

  const address = selected === null ? null : scanDownloadAddress(selected);
  if (!offered || !saveable || address === null) return null;
  return (
    <a
      href={address}
      download
      data-slot="save-scan"
      title={t("imported.saveHint")}
      className="mt-2 inline-flex h-8 w-full items-center justify-center rounded-md border bg-background px-3 text-xs font-medium hover:bg-accent"
    >
      {t("imported.save")}
    </a>
  );
}
