import type * as React from "react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import {
  formatCount,
  formatDuration,
  formatScanTime,
  formatSize,
} from "@/lib/format";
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
  /** When the kept scan shown was made (Unix seconds); absent for a fresh scan. */
  keptScanAt?: number;
  /** "Scan now" beside the kept scan's date: a fresh scan of the volume shown. */
  onScanNow?: () => void;
  /** A line about keeping or opening a kept scan that failed, until dismissed. */
  keptNotice?: { kind: "failed" | "openFailed"; error: string } | null;
  onDismissNotice?: () => void;
  appVersion: string;
}

/** The bottom line: scan progress while scanning, else the top folder's summary. */
export function StatusBar(props: StatusBarProps) {
  const {
    scanning,
    progress,
    contents,
    onCancelScan,
    onScanAgain,
    keptNotice = null,
    onDismissNotice,
    appVersion,
  } = props;
  const { t } = useTranslation();
  const apparent = useSizeMode().mode === "apparent";
  const version = appVersion ? <span>v{appVersion}</span> : null;

  let left: ReactNode;
  let right: ReactNode = version;
  if (scanning && progress) {
    left = <ScanningLine progress={progress} apparent={apparent} />;
    right = (
      <BarAction
        onClick={onCancelScan}
        // Says what is cancelled; the visible word comes first, for voice control.
        aria-label={t("status.cancelScan")}
        version={version}
      >
        {t("status.cancel")}
      </BarAction>
    );
  } else if (contents) {
    left = <ContentsLine {...props} contents={contents} apparent={apparent} />;
    if (contents.isPartial === true && onScanAgain) {
      right = (
        <BarAction onClick={onScanAgain} version={version}>
          {t("partial.scanAgain")}
        </BarAction>
      );
    }
  } else {
    left = <span>{t("status.selectDrive")}</span>;
  }

  if (keptNotice) {
    left = (
      <div className="flex min-w-0 items-center gap-2">
        {left}
        <span
          data-slot="status-kept-notice"
          role="status"
          className="truncate text-amber-700"
        >
          {keptNotice.kind === "failed"
            ? t("kept.failed", { error: keptNotice.error })
            : t("kept.openFailed", { error: keptNotice.error })}
        </span>
        {onDismissNotice && (
          <button
            type="button"
            className="shrink-0 underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none"
            onClick={onDismissNotice}
          >
            {t("kept.dismiss")}
          </button>
        )}
      </div>
    );
  }

  return (
    <footer className="flex shrink-0 items-center justify-between border-t bg-background px-3 py-1.5 text-xs text-muted-foreground">
      {left}
      {right}
    </footer>
  );
}

/** The running scan: the entries counted, their bytes and the time so far. */
function ScanningLine({
  progress,
  apparent,
}: {
  progress: ScanProgress;
  apparent: boolean;
}) {
  const { t } = useTranslation();
  return (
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
}

/** A small action at the bar's right end, before the version. */
function BarAction({
  version,
  ...props
}: React.ComponentProps<"button"> & { version: ReactNode }) {
  return (
    <div className="flex items-center gap-3">
      <Button variant="ghost" size="sm" className="h-5 text-xs" {...props} />
      {version}
    </div>
  );
}

/**
 * The folder shown: its counts and size, and where it came from (a kept scan, a rescan that was
 * cancelled, a scan that did not finish) with the folders that could not be read.
 */
function ContentsLine({
  contents,
  progress,
  apparent,
  rescanCancelled = false,
  keptScanAt,
  onScanNow,
  onShowUnreadable,
}: Pick<
  StatusBarProps,
  | "progress"
  | "rescanCancelled"
  | "keptScanAt"
  | "onScanNow"
  | "onShowUnreadable"
> & { contents: FolderContents; apparent: boolean }) {
  const { t } = useTranslation();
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
  const fromKept = keptScanAt !== undefined && !partial;
  return partial || unreadable > 0 || kept || fromKept ? (
    <div className="flex min-w-0 items-center gap-2">
      {ready}
      {fromKept && (
        <span data-slot="status-kept" className="flex items-center gap-1">
          <span>
            {t("kept.fromScan", { date: formatScanTime(keptScanAt) })}
          </span>
          {onScanNow && (
            <>
              {" — "}
              <button
                type="button"
                data-slot="status-scan-now"
                className="font-medium text-foreground underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none"
                onClick={onScanNow}
              >
                {t("kept.scanNow")}
              </button>
            </>
          )}
        </span>
      )}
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
}
