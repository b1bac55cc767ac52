import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import { ProgressBar } from "@/components/ui/progress-bar";
import { cn } from "@/lib/cn";
import { formatPercent, formatScanTime, formatSize } from "@/lib/format";
import type { DriveInfo } from "@/lib/types";
import {
  CardName,
  CardNote,
  CardRescan,
  SidebarCard,
} from "@/components/ui/sidebar-card";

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

/**
 * One volume: name, path, kind, use and scan state. Everything comes from the props.
 *
 * The card is a button that selects the volume, with the rescan button over its top right
 * corner. A click on the rescan button while it is disabled goes through to the card below,
 * which selects the volume.
 */
export function DriveCard({
  drive,
  selected,
  scanning,
  partial = false,
  onSelect,
  onRescan,
}: DriveCardProps) {
  const { t } = useTranslation();
  // Used, free and reserved add up to the capacity: the bar and the share are of the capacity.
  // A backend that reports no reservation keeps the share of used + free.
  const reserved = drive.reserved;
  const share =
    reserved === undefined
      ? drive.usedPercent
      : drive.total > 0
        ? (drive.used / drive.total) * 100
        : 0;

  return (
    <SidebarCard
      kind="drive"
      path={drive.path}
      selected={selected}
      onSelect={onSelect}
      controls={
        <CardRescan
          label={t("drives.rescan", { name: drive.name })}
          slot="drive-rescan"
          className="absolute top-3 right-3 h-6 w-6"
          scanning={scanning}
          onRescan={() => onRescan(drive.path)}
        />
      }
    >
      <span className="mb-2 flex items-start justify-between">
        <span className="flex min-w-0 items-center gap-2">
          {drive.isNetwork ? (
            <Icon name="network" className="size-4 text-blue-500" />
          ) : (
            <Icon name="hard-drive" className="size-4 text-muted-foreground" />
          )}
          <CardName name={drive.name} path={drive.path} />
        </span>{" "}
        {/* The scan state, then room for the rescan button that lies over this corner. */}
        <span className="flex shrink-0 items-center gap-1">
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
              <>
                <Icon
                  name="circle-check-big"
                  className="size-3.5 text-green-500"
                />
                <span className="sr-only">{t("drives.scanned")}</span>
              </>
            )
          )}
          <span className="size-6" />
        </span>
      </span>
      {/* The use in words follows; the bar says nothing more to a screen reader. */}
      {reserved === undefined ? (
        <ProgressBar
          aria-hidden="true"
          value={drive.usedPercent}
          className="mb-1.5 block h-1.5"
          indicatorClassName={usageColour(drive.usedPercent)}
        />
      ) : (
        <CapacityBar drive={drive} reserved={reserved} share={share} />
      )}
      <span className="block">
        <span className="flex justify-between text-xs text-muted-foreground">
          <span data-slot="drive-used">
            {t("drives.used", { size: formatSize(drive.used) })}
          </span>{" "}
          <span data-slot="drive-free">
            {t("drives.free", { size: formatSize(drive.free) })}
          </span>
        </span>
        <CardNote slot="drive-of-total" className="mt-1">
          {t("drives.ofTotal", {
            percent: formatPercent(share),
            total: formatSize(drive.total),
          })}{" "}
          · {drive.fileSystem}
        </CardNote>
        {reserved !== undefined && reserved > 0 && (
          <CardNote slot="drive-reserved" className="mt-1">
            {t("drives.reserved", { size: formatSize(reserved) })}
          </CardNote>
        )}
      </span>
      {drive.keptScanAt !== undefined && (
        <CardNote slot="drive-kept" className="mt-1">
          {t("kept.scannedAt", { date: formatScanTime(drive.keptScanAt) })}
        </CardNote>
      )}
      {partial && !scanning && (
        <span
          data-slot="drive-partial"
          className="mt-1 block text-xs font-medium text-amber-600"
        >
          {t("partial.card")}
        </span>
      )}
    </SidebarCard>
  );
}

/**
 * The capacity as three parts side by side: used, reserved (free space kept from users) and
 * free, each as wide as its share of the total. The words say the same to a screen reader.
 */
function CapacityBar({
  drive,
  reserved,
  share,
}: {
  drive: DriveInfo;
  reserved: number;
  share: number;
}) {
  const part = (bytes: number) =>
    drive.total > 0 ? `${Math.min(100, (bytes / drive.total) * 100)}%` : "0%";
  return (
    <span
      aria-hidden="true"
      data-slot="capacity-bar"
      className="mb-1.5 flex h-1.5 w-full overflow-hidden rounded-full bg-secondary"
    >
      <span
        data-slot="indicator"
        className={cn("h-full", usageColour(share))}
        style={{ width: part(drive.used) }}
      />
      <span
        data-slot="capacity-reserved"
        className="h-full bg-muted-foreground/40"
        style={{ width: part(reserved) }}
      />
    </span>
  );
}
