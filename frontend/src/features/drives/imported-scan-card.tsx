import { useTranslation } from "react-i18next";
import { CutText } from "@/components/ui/cut-text";
import { Icon } from "@/components/ui/icon";
import { CardNote } from "@/components/ui/sidebar-card";
import { cn } from "@/lib/cn";
import { formatDate, formatSize } from "@/lib/format";
import type { ImportedScan } from "@/lib/types";

export interface ImportedScanCardProps {
  scan: ImportedScan;
  selected: boolean;
  onSelect: (scan: ImportedScan) => void;
}

/** One scan read from an export file: its root path, the "Imported" badge and its date. */
export function ImportedScanCard({
  scan,
  selected,
  onSelect,
}: ImportedScanCardProps) {
  const { t, i18n } = useTranslation();
  const date =
    scan.scanTime > 0
      ? formatDate(new Date(scan.scanTime * 1000).toISOString(), i18n.language)
      : "";

  // A button of its own, like a volume's card; it holds no other control.
  return (
    <button
      type="button"
      data-slot="imported-scan-card"
      data-state={selected ? "selected" : undefined}
      aria-current={selected ? "true" : undefined}
      onClick={() => onSelect(scan)}
      className={cn(
        "block w-full cursor-pointer rounded-lg border border-dashed p-3 text-left transition-colors hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none",
        selected && "border-primary bg-accent/30",
      )}
    >
      <span className="mb-1 flex items-start justify-between gap-2">
        <span className="flex min-w-0 items-center gap-2">
          <Icon name="hard-drive" className="size-4 text-muted-foreground" />
          <CutText
            text={scan.path}
            className="block text-sm font-medium"
            data-slot="imported-scan-path"
          />
        </span>
        <span
          data-slot="imported-badge"
          className="shrink-0 rounded bg-blue-500/15 px-1.5 py-0.5 text-[10px] font-semibold tracking-wide text-blue-600 uppercase"
        >
          {t("imported.badge")}
        </span>
      </span>
      <CardNote slot="imported-date">
        {date ? t("imported.scannedOn", { date }) : t("imported.unknownDate")}
      </CardNote>
      <CardNote>
        {t("imported.summary", {
          size: formatSize(scan.size),
          count: scan.entries,
        })}
      </CardNote>
      {!scan.diskActions && (
        <CardNote slot="imported-not-here" className="mt-1 italic">
          {t("imported.notHere")}
        </CardNote>
      )}
    </button>
  );
}
