import type * as React from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { ProgressBar } from "@/components/ui/progress-bar";
import { cn } from "@/lib/cn";
import { formatPercent, formatSize } from "@/lib/format";
import type { DriveInfo } from "@/lib/types";

export interface DriveCardProps {
  drive: DriveInfo;
  selected: boolean;
  scanning: boolean;
  /** Its cached tree is from a scan that did not finish. */
  partial?: boolean;
  onSelect: (path: string) => void;
  onRescan: (path: string) => void;
}

function usageColour(usedPercent: number): string {
  if (usedPercent > 80) return "bg-red-500";
  if (usedPercent > 60) return "bg-yellow-500";
  return "bg-green-500";
}

/** One volume: name, path, kind, use and scan state. Everything comes from the props. */
export function DriveCard({
  drive,
  selected,
  scanning,
  partial = false,
  onSelect,
  onRescan,
}: DriveCardProps) {
  const { t } = useTranslation();

  const handleKeyDown = (event: React.KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(drive.path);
    }
  };

  return (
    <div
      // Reachable from the keyboard too: Tab to a card, Enter or Space selects it.
      tabIndex={0}
      data-slot="drive-card"
      data-state={selected ? "selected" : undefined}
      onClick={() => onSelect(drive.path)}
      onKeyDown={handleKeyDown}
      className={cn(
        "cursor-pointer rounded-lg border p-3 transition-colors hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none",
        selected && "border-primary bg-accent/30",
      )}
    >
      <div className="mb-2 flex items-start justify-between">
        <div className="flex min-w-0 items-center gap-2">
          {drive.isNetwork ? (
            <Icon name="network" className="size-4 text-blue-500" />
          ) : (
            <Icon name="hard-drive" className="size-4 text-muted-foreground" />
          )}
          <div className="min-w-0">
            <div className="truncate text-sm font-medium">{drive.name}</div>
            <div className="truncate text-xs text-muted-foreground">
              {drive.path}
            </div>
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-1">
          {drive.isScanned && partial ? (
            <Icon
              name="circle-dashed"
              className="size-3.5 text-amber-500"
              aria-hidden={false}
              role="img"
              aria-label={t("partial.card")}
            />
          ) : (
            drive.isScanned && (
              <Icon
                name="circle-check-big"
                className="size-3.5 text-green-500"
              />
            )
          )}
          <Button
            variant="ghost"
            size="icon"
            className="h-6 w-6"
            disabled={scanning}
            // While disabled the button takes no pointer input, so a click there lands on the
            // card and selects it; only the enabled button keeps its click to itself.
            onClick={(event) => {
              event.stopPropagation();
              onRescan(drive.path);
            }}
          >
            <Icon
              name="refresh-cw"
              className={cn("size-3.5", scanning && "animate-spin")}
            />
          </Button>
        </div>
      </div>
      <ProgressBar
        value={drive.usedPercent}
        className="mb-1.5 h-1.5"
        indicatorClassName={usageColour(drive.usedPercent)}
      />
      <div className="flex justify-between text-xs text-muted-foreground">
        <span>{t("drives.used", { size: formatSize(drive.used) })}</span>
        <span>{t("drives.free", { size: formatSize(drive.free) })}</span>
      </div>
      <div className="mt-1 text-xs text-muted-foreground">
        {t("drives.ofTotal", {
          percent: formatPercent(drive.usedPercent),
          total: formatSize(drive.total),
        })}{" "}
        · {drive.fileSystem}
      </div>
      {partial && !scanning && (
        <div
          data-slot="drive-partial"
          className="mt-1 text-xs font-medium text-amber-600"
        >
          {t("partial.card")}
        </div>
      )}
    </div>
  );
}
