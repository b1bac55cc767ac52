import { useTranslation } from "react-i18next";
import { ModalQuestion } from "@/components/ui/modal-dialog";
import { formatSize } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import { usePlatformLabels } from "@/components/use-platform-labels";

export interface DeleteConfirmDialogProps {
  /** The entries waiting for confirmation, or null (the dialog is closed). */
  entries: FolderEntry[] | null;
  onConfirm: () => void;
  onCancel: () => void;
  /**
   * Called once the dialog has gone, to give the focus back: the dialog has no button of its
   * own that opened it, so without this the focus would be left nowhere.
   */
  onClosed?: () => void;
}

/** Asks before entries go to the Trash (or the Recycle Bin): one question for all of them. */
export function DeleteConfirmDialog({
  entries,
  onConfirm,
  onCancel,
  onClosed,
}: DeleteConfirmDialogProps) {
  const { t } = useTranslation();
  const labels = usePlatformLabels();
  const single = entries?.length === 1 ? entries[0] : null;
  const many = entries && entries.length > 1 ? entries : null;
  return (
    <ModalQuestion
      open={entries !== null && entries.length > 0}
      onClose={onCancel}
      content={{
        onCloseAutoFocus: (event) => {
          if (!onClosed) return;
          event.preventDefault();
          onClosed();
        },
      }}
      title={labels.deleteTitle}
      cancel={t("confirmDelete.cancel")}
      action={labels.moveToTrash}
      onAction={onConfirm}
      destructive
      description={
        <>
          {single && (
            <>
              {t("confirmDelete.confirm")}{" "}
              <bdi className="font-medium text-foreground">{single.name}</bdi> (
              {formatSize(single.size)}){" "}
              {t("confirmDelete.toDestination", {
                destination: labels.trash,
              })}
              {single.isDir && <> {t("confirmDelete.folderWarning")}</>}
            </>
          )}
          {many && (
            <>
              {t("confirmDelete.many", {
                count: many.length,
                size: formatSize(many.reduce((sum, e) => sum + e.size, 0)),
                destination: labels.trash,
              })}
              {many.some((e) => e.isDir) && (
                <> {t("confirmDelete.manyFolderWarning")}</>
              )}
            </>
          )}
        </>
      }
    />
  );
}
