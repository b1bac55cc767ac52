import type * as React from "react";
import { useTranslation } from "react-i18next";
import {
  importedScanKey,
  type DriveInfo,
  type ImportedScan,
} from "@/lib/types";
import { DriveCard } from "./drive-card";
import { ImportedScanCard } from "./imported-scan-card";

export interface DriveListProps {
  drives: DriveInfo[];
  selectedDrive: string | null;
  scanningDrive: string | null;
  partialDrives?: ReadonlySet<string>;
  /** Scans read from export files, each shown as a card of its own after the volumes. */
  importedScans?: ImportedScan[];
  /** The key (importedScanKey) of the imported scan selected: several may share a root. */
  selectedImport?: string | null;
  onSelectDrive: (path: string) => void;
  /** Chooses an imported scan; without it, its root path is selected as a volume's is. */
  onSelectImported?: (scan: ImportedScan) => void;
  onRescan: (path: string) => void;
}

// The cards in the order shown, across the groups.
const CARDS = '[data-slot="drive-select"], [data-slot="imported-scan-card"]';

/** Up and Down (and Home and End) move the focus from card to card, as in a list. */
function moveBetweenCards(event: React.KeyboardEvent<HTMLElement>) {
  const keys = ["ArrowDown", "ArrowUp", "Home", "End"];
  if (!keys.includes(event.key) || event.altKey || event.ctrlKey) return;
  if (event.metaKey || event.shiftKey) return;
  const target = event.target as Element;
  if (!target.matches(CARDS)) return;
  const cards = [...event.currentTarget.querySelectorAll<HTMLElement>(CARDS)];
  const at = cards.indexOf(target as HTMLElement);
  const next =
    event.key === "Home"
      ? 0
      : event.key === "End"
        ? cards.length - 1
        : Math.min(
            cards.length - 1,
            Math.max(0, at + (event.key === "ArrowDown" ? 1 : -1)),
          );
  event.preventDefault();
  cards[next]?.focus();
}

const headingClass =
  "mb-2 text-xs font-semibold tracking-wider text-muted-foreground uppercase";

/** The volumes as cards: local ones first, then network ones under their own heading. */
export function DriveList({
  drives,
  selectedDrive,
  scanningDrive,
  partialDrives,
  importedScans = [],
  selectedImport = null,
  onSelectDrive,
  onSelectImported,
  onRescan,
}: DriveListProps) {
  const { t } = useTranslation();

  const imported = importedScans.length > 0 && (
    <>
      <h2 className={`${headingClass} mt-4`}>{t("imported.title")}</h2>
      {importedScans.map((scan) => (
        <ImportedScanCard
          key={importedScanKey(scan)}
          scan={scan}
          selected={
            selectedDrive === scan.path &&
            (selectedImport === null ||
              selectedImport === importedScanKey(scan))
          }
          onSelect={(chosen) =>
            onSelectImported
              ? onSelectImported(chosen)
              : onSelectDrive(chosen.path)
          }
        />
      ))}
    </>
  );

  if (drives.length === 0 && importedScans.length === 0) {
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
    <div className="flex flex-col gap-2" onKeyDown={moveBetweenCards}>
      <h2 className={headingClass}>{t("drives.title")}</h2>
      {drives.filter((d) => !d.isNetwork).map(card)}
      {network.length > 0 && (
        <>
          <h2 className={`${headingClass} mt-4`}>{t("drives.network")}</h2>
          {network.map(card)}
        </>
      )}
      {imported}
    </div>
  );
}
