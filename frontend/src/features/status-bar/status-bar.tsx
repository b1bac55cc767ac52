import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { formatCount, formatDuration, formatSize } from "@/lib/format";
import type { FolderContents, ScanProgress } from "@/lib/types";

export interface StatusBarProps {
  scanning: boolean;
  progress: ScanProgress | null;
  contents: FolderContents | null;
  onCancelScan: () => void;
  appVersion: string;
}

/** The bottom line: scan progress while scanning, else the top folder's summary. */
export function StatusBar({
  scanning,
  progress,
  contents,
  onCancelScan,
  appVersion,
}: StatusBarProps) {
  const { t } = useTranslation();
  const version = appVersion ? <span>v{appVersion}</span> : null;

  let left: ReactNode;
  let right: ReactNode = version;
  if (scanning && progress) {
    left = (
      <div className="flex items-center gap-2">
        <Spinner className="size-3.5" />
        <span>
          {t("status.scanning", {
            items: formatCount(progress.itemsScanned),
            size: formatSize(progress.totalSize),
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
        >
          {t("status.cancel")}
        </Button>
        {version}
      </div>
    );
  } else if (contents) {
    left = (
      <span>
        {t("status.ready", {
          folders: formatCount(contents.folderCount),
          files: formatCount(contents.fileCount),
          size: formatSize(contents.totalSize),
        })}
      </span>
    );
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
