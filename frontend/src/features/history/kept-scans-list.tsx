import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { formatScanTime, formatSize } from "@/lib/format";
import type { KeptScan } from "@/lib/types";

export interface KeptScansListProps {
  scans: readonly KeptScan[];
  /** The kept scan the tree shown was opened from, and the one it is compared with. */
  shownId?: string | null;
  comparedId?: string | null;
  onForget: (id: string) => void;
  onForgetAll: () => void;
}

/** The scans kept of a folder, newest first, each with its date, size and entry count. */
export function KeptScansList({
  scans,
  shownId = null,
  comparedId = null,
  onForget,
  onForgetAll,
}: KeptScansListProps) {
  const { t } = useTranslation();
  return (
    <section data-slot="kept-scans" className="px-3 py-2">
      <div className="mb-1 flex items-center justify-between gap-2">
        <h3 className="text-xs font-semibold tracking-wider text-muted-foreground uppercase">
          {t("kept.listTitle")}
        </h3>
        {scans.length > 0 && (
          <Button
            variant="ghost"
            size="sm"
            className="h-6 text-xs text-destructive"
            data-slot="forget-all"
            onClick={onForgetAll}
          >
            {t("kept.forgetAll")}
          </Button>
        )}
      </div>
      {scans.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("kept.none")}</p>
      ) : (
        <ul className="flex flex-col">
          {scans.map((scan) => {
            const date = formatScanTime(scan.scannedAt);
            return (
              <li
                key={scan.id}
                data-slot="kept-scan"
                data-id={scan.id}
                className="flex items-center justify-between gap-3 border-b border-border/50 py-1 text-sm last:border-b-0"
              >
                <span className="min-w-0">
                  <span className="font-medium tabular-nums">{date}</span>
                  {scan.id === shownId && (
                    <span className="ml-2 text-xs text-muted-foreground">
                      ({t("kept.shown")})
                    </span>
                  )}
                  {scan.id === comparedId && (
                    <span className="ml-2 text-xs text-muted-foreground">
                      ({t("kept.compared")})
                    </span>
                  )}
                  <span
                    data-slot="kept-scan-summary"
                    className="block text-xs text-muted-foreground"
                  >
                    {t("kept.summary", {
                      size: formatSize(scan.totalSize),
                      count: scan.entries,
                      file: formatSize(scan.fileBytes),
                    })}
                  </span>
                </span>
                <Button
                  variant="ghost"
                  size="sm"
                  className="h-6 shrink-0 text-xs"
                  aria-label={t("kept.forgetOne", { date })}
                  onClick={() => onForget(scan.id)}
                >
                  {t("kept.forget")}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
