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
import { usePlatformLabels } from "@/components/use-platform-labels";

export interface DeleteConfirmDialogProps {
  entry: FolderEntry | null;
  onConfirm: () => void;
  onCancel: () => void;
}

/** Asks before an entry goes to the Trash (or the Recycle Bin). */
export function DeleteConfirmDialog({
  entry,
  onConfirm,
  onCancel,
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
      <ModalDialogContent>
        <ModalDialogHeader>
          <ModalDialogTitle>{labels.deleteTitle}</ModalDialogTitle>
          <ModalDialogDescription>
            {entry && (
              <>
                {t("confirmDelete.confirm")}{" "}
                <span className="font-medium text-foreground">
                  {entry.name}
                </span>{" "}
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
