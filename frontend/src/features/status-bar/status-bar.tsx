import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { formatCount, formatDuration, formatSize } from "@/lib/format";
import type { FolderContents, ScanProgress } from "@/lib/types";
import { useSizeMode } from "@/components/size-mode";

export interface StatusBarProps {
  scanning: boolean;
  progress: ScanProgress | null;
  contents: FolderContents | null;
  onCancelScan: () => void;
  /** Offered when the listing comes from a scan that did not finish. */
  onScanAgain?: () => void;
  /** Opens the list of the folders that could not be read. */
  onShowUnreadable?: () => void;
  /** A rescan of the volume shown was cancelled, and its finished tree from before is shown. */
  rescanCancelled?: boolean;
  appVersion: string;
}

/** The bottom line: scan progress while scanning, else the top folder's summary. */
export function StatusBar({
  scanning,
  progress,
  contents,
  onCancelScan,
  onScanAgain,
  rescanCancelled = false,
  onShowUnreadable,
  appVersion,
}: StatusBarProps) {
  const { t } = useTranslation();
  const apparent = useSizeMode().mode === "apparent";
  const version = appVersion ? <span>v{appVersion}</span> : null;

  let left: ReactNode;
  let right: ReactNode = version;
  if (scanning && progress) {
    left = (
      <div className="flex items-center gap-2">
        <Spinner className="size-3.5" />
        <span>
          {t("status.scanning", {
            count: progress.itemsScanned,
            size: formatSize(
              apparent
                ? (progress.totalApparentSize ?? progress.totalSize)
                : progress.totalSize,
            ),
            duration: formatDuration(progress.elapsedMs),
          })}
        </span>
      </div>
    );
    right = (
      <div className="flex items-center gap-3">
        <Button
          variant="ghost"
          size="sm"
          className="h-5 text-xs"
          onClick={onCancelScan}
          // Says what is cancelled; the visible word comes first, for voice control.
          aria-label={t("status.cancelScan")}
        >
          {t("status.cancel")}
        </Button>
        {version}
      </div>
    );
  } else if (contents) {
    const ready = (
      <span>
        {t("status.ready", {
          folders: t("counts.folders", { count: contents.folderCount }),
          files: t("counts.files", { count: contents.fileCount }),
          size: formatSize(
            apparent
              ? (contents.totalApparentSize ?? contents.totalSize)
              : contents.totalSize,
          ),
        })}
      </span>
    );
    // The count belongs to the finished scan of the folder shown.
    const unreadable =
      progress?.isComplete && progress.drivePath === contents.path
        ? (progress.unreadableFolders ?? 0)
        : 0;
    const partial = contents.isPartial === true;
    const kept = rescanCancelled && !partial;
    left =
      partial || unreadable > 0 || kept ? (
        <div className="flex min-w-0 items-center gap-2">
          {ready}
          {kept && (
            <span data-slot="status-rescan-cancelled" role="status">
              {t("partial.rescanCancelled")}
            </span>
          )}
          {partial && (
            <span data-slot="status-partial" className="text-amber-600">
              {t("partial.status")}
            </span>
          )}
          {unreadable > 0 &&
            (onShowUnreadable ? (
              <button
                type="button"
                data-slot="status-unreadable"
                className="underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none"
                onClick={onShowUnreadable}
              >
                {t("unreadable.status", { count: formatCount(unreadable) })}
              </button>
            ) : (
              <span data-slot="status-unreadable">
                {t("unreadable.status", { count: formatCount(unreadable) })}
              </span>
            ))}
        </div>
      ) : (
        ready
      );
    if (partial && onScanAgain) {
      right = (
        <div className="flex items-center gap-3">
          <Button
            variant="ghost"
            size="sm"
            className="h-5 text-xs"
            onClick={onScanAgain}
          >
            {t("partial.scanAgain")}
          </Button>
          {version}
        </div>
      );
    }
  } else {
    left = <span>{t("status.selectDrive")}</span>;
  }

  return (
    <footer className="flex shrink-0 items-center justify-between border-t bg-background px-3 py-1.5 text-xs text-muted-foreground">
      {left}
      {right}
    </footer>
  );
}
