import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalQuestion } from "@/components/ui/modal-dialog";
import { App } from "@/lib/bridge";
import type { UnreadableFolder } from "@/lib/types";

export interface UnreadableFoldersProps {
  /** The volume whose unreadable folders are listed; null: the list is closed. */
  drivePath: string | null;
  onClose: () => void;
  /** Called with a folder's path when the user picks it: the browser goes there. */
  onOpenFolder: (path: string) => void;
}

/**
 * The folders a scan could not read, each with the reason the system gave, each a click away.
 * Asked for afresh each time the list opens: a rescan of a folder may have read it since.
 */
export function UnreadableFolders({
  drivePath,
  onClose,
  onOpenFolder,
}: UnreadableFoldersProps) {
  const { t } = useTranslation();
  const [folders, setFolders] = useState<{
    drive: string;
    list: UnreadableFolder[];
  } | null>(null);
  useEffect(() => {
    if (drivePath === null) return;
    let current = true;
    App.GetUnreadableFolders(drivePath).then(
      (list) => {
        if (current) setFolders({ drive: drivePath, list: list ?? [] });
      },
      (err) => console.error("Failed to load folder:", err),
    );
    return () => {
      current = false;
    };
  }, [drivePath]);
  const list = folders?.drive === drivePath ? folders.list : null;

  return (
    <ModalQuestion
      open={drivePath !== null}
      onClose={onClose}
      slot="unreadable-list"
      title={t("unreadable.listTitle")}
      description={t("unreadable.listTitle")}
      descriptionClassName="sr-only"
      cancel={t("unreadable.close")}
    >
      {list !== null && list.length === 0 && (
        <p className="text-sm text-muted-foreground">
          {t("unreadable.listEmpty")}
        </p>
      )}
      {list !== null && list.length > 0 && (
        <ul className="max-h-80 overflow-auto text-sm">
          {list.map((folder) => (
            <li key={folder.path}>
              <button
                type="button"
                className="w-full rounded-sm px-2 py-1 text-left hover:bg-accent focus-visible:bg-accent focus-visible:outline-none"
                onClick={() => {
                  onClose();
                  onOpenFolder(folder.path);
                }}
              >
                <bdi className="block truncate">{folder.path}</bdi>
                <span className="block text-xs text-muted-foreground">
                  {folder.reason}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </ModalQuestion>
  );
}
