import { useTranslation } from "react-i18next";
import { IconButton } from "@/components/ui/icon-button";
import { Icon } from "@/components/ui/icon";
import {
  CardName,
  CardNote,
  CardRescan,
  SidebarCard,
} from "@/components/ui/sidebar-card";

/** One folder chosen for a scan, as the "Folders" group shows it. */
export interface ChosenFolder {
  path: string;
  /** The backend holds a finished scan of it. */
  scanned: boolean;
}

export interface FolderListProps {
  folders: ChosenFolder[];
  selectedDrive: string | null;
  scanningDrive: string | null;
  onSelect: (path: string) => void;
  onRescan: (path: string) => void;
  onRemove: (path: string) => void;
}

/** The last element of a path: what a folder is called on its card ("/" for the root). */
export function folderName(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed === "" ? "/" : trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

const headingClass =
  "mt-4 mb-2 text-xs font-semibold tracking-wider text-muted-foreground uppercase";

/** The "Folders" group of the sidebar: a card for each folder chosen, latest first. */
export function FolderList({
  folders,
  selectedDrive,
  scanningDrive,
  onSelect,
  onRescan,
  onRemove,
}: FolderListProps) {
  const { t } = useTranslation();
  if (folders.length === 0) return null;
  return (
    <section className="flex flex-col gap-2" data-slot="folder-list">
      <h2 className={headingClass}>{t("folders.title")}</h2>
      {folders.map((folder) => (
        <FolderCard
          key={folder.path}
          folder={folder}
          selected={selectedDrive === folder.path}
          scanning={scanningDrive === folder.path}
          onSelect={onSelect}
          onRescan={onRescan}
          onRemove={onRemove}
        />
      ))}
    </section>
  );
}

/**
 * One chosen folder: its name, path and scan state, selected by a click as a volume's card is,
 * with its rescan and remove buttons over the top right corner.
 */
function FolderCard({
  folder,
  selected,
  scanning,
  onSelect,
  onRescan,
  onRemove,
}: {
  folder: ChosenFolder;
  selected: boolean;
  scanning: boolean;
  onSelect: (path: string) => void;
  onRescan: (path: string) => void;
  onRemove: (path: string) => void;
}) {
  const { t } = useTranslation();
  const name = folderName(folder.path);
  return (
    <SidebarCard
      kind="folder"
      path={folder.path}
      selected={selected}
      onSelect={onSelect}
      extra="pr-16"
      controls={
        <span className="absolute top-3 right-3 flex gap-1">
          <CardRescan
            label={t("folders.rescan", { name })}
            slot="folder-rescan"
            className="h-6 w-6"
            scanning={scanning}
            onRescan={() => onRescan(folder.path)}
          />
          <IconButton
            label={t("folders.remove", { name })}
            icon="x"
            iconClassName="size-3.5"
            data-slot="folder-remove"
            className="h-6 w-6"
            onClick={() => onRemove(folder.path)}
          />
        </span>
      }
    >
      <span className="flex min-w-0 items-center gap-2">
        <Icon name="folder" className="size-4 shrink-0 text-blue-500" />
        <CardName name={name} path={folder.path} />
      </span>
      <CardNote className="mt-1">
        {folder.scanned ? (
          <span className="inline-flex items-center gap-1">
            <Icon name="circle-check-big" className="size-3.5 text-green-500" />
            {t("drives.scanned")}
          </span>
        ) : (
          t("folders.notScanned")
        )}
      </CardNote>
    </SidebarCard>
  );
}
