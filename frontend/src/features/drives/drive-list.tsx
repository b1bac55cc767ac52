import { useTranslation } from "react-i18next";
import type { DriveInfo } from "@/lib/types";
import { DriveCard } from "./drive-card";

export interface DriveListProps {
  drives: DriveInfo[];
  selectedDrive: string | null;
  scanningDrive: string | null;
  partialDrives?: ReadonlySet<string>;
  onSelectDrive: (path: string) => void;
  onRescan: (path: string) => void;
}

const headingClass =
  "mb-2 text-xs font-semibold tracking-wider text-muted-foreground uppercase";

/** The volumes as cards: local ones first, then network ones under their own heading. */
export function DriveList({
  drives,
  selectedDrive,
  scanningDrive,
  partialDrives,
  onSelectDrive,
  onRescan,
}: DriveListProps) {
  const { t } = useTranslation();

  if (drives.length === 0) {
    return (
      <div className="flex flex-col gap-3" aria-busy="true">
        {[0, 1].map((i) => (
          <div
            key={i}
            data-slot="drive-placeholder"
            className="h-24 w-full animate-pulse rounded-lg border bg-muted/50"
          />
        ))}
      </div>
    );
  }

  const card = (drive: DriveInfo) => (
    <DriveCard
      key={drive.path}
      drive={drive}
      selected={selectedDrive === drive.path}
      scanning={scanningDrive === drive.path}
      partial={partialDrives?.has(drive.path) ?? false}
      onSelect={onSelectDrive}
      onRescan={onRescan}
    />
  );
  const network = drives.filter((d) => d.isNetwork);

  return (
    <div className="flex flex-col gap-2">
      <h2 className={headingClass}>{t("drives.title")}</h2>
      {drives.filter((d) => !d.isNetwork).map(card)}
      {network.length > 0 && (
        <>
          <h2 className={`${headingClass} mt-4`}>{t("drives.network")}</h2>
          {network.map(card)}
        </>
      )}
    </div>
  );
}
