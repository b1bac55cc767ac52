import { useTranslation } from "react-i18next";
import {
  ModalDialog,
  ModalDialogAction,
  ModalDialogCancel,
  ModalDialogContent,
  ModalDialogDescription,
  ModalDialogFooter,
  ModalDialogHeader,
  ModalDialogTitle,
} from "@/components/ui/modal-dialog";
import { buttonVariants } from "@/components/ui/button";
import { formatSize } from "@/lib/format";
import type { FolderEntry } from "@/lib/types";
import { usePlatformLabels } from "./use-platform-labels";

export interface DeleteConfirmDialogProps {
  entry: FolderEntry | null;
  onConfirm: () => void;
  onCancel: () => void;
  /**
   * Called once the dialog has gone, to give the focus back: the dialog has no button of its
   * own that opened it, so without this the focus would be left nowhere.
   */
  onClosed?: () => void;
}

/** Asks before an entry goes to the Trash (or the Recycle Bin). */
export function DeleteConfirmDialog({
  entry,
  onConfirm,
  onCancel,
  onClosed,
}: DeleteConfirmDialogProps) {
  const { t } = useTranslation();
  const labels = usePlatformLabels();
  return (
    <ModalDialog
      open={entry !== null}
      onOpenChange={(open) => {
        if (!open) onCancel();
      }}
    >
      <ModalDialogContent
        onCloseAutoFocus={(event) => {
          if (!onClosed) return;
          event.preventDefault();
          onClosed();
        }}
      >
        <ModalDialogHeader>
          <ModalDialogTitle>{labels.deleteTitle}</ModalDialogTitle>
          <ModalDialogDescription>
            {entry && (
              <>
                {t("confirmDelete.confirm")}{" "}
                <bdi className="font-medium text-foreground">{entry.name}</bdi>{" "}
                ({formatSize(entry.size)}){" "}
                {t("confirmDelete.toDestination", {
                  destination: labels.trash,
                })}
                {entry.isDir && <> {t("confirmDelete.folderWarning")}</>}
              </>
            )}
          </ModalDialogDescription>
        </ModalDialogHeader>
        <ModalDialogFooter>
          <ModalDialogCancel>{t("confirmDelete.cancel")}</ModalDialogCancel>
          <ModalDialogAction
            className={buttonVariants({ variant: "destructive" })}
            onClick={onConfirm}
          >
            {labels.moveToTrash}
          </ModalDialogAction>
        </ModalDialogFooter>
      </ModalDialogContent>
    </ModalDialog>
  );
}
