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
import { App } from "@/lib/bridge";

export type PermissionKind = "fda" | "admin";

export interface PermissionDialogProps {
  kind: PermissionKind | null;
  onOpenChange: (open: boolean) => void;
}

/**
 * Asks for Full Disk Access (macOS) or Administrator rights (Windows). The action is fire and
 * forget: settings open in another window, and a relaunch ends this one.
 */
export function PermissionDialog({
  kind,
  onOpenChange,
}: PermissionDialogProps) {
  const { t } = useTranslation();
  // Keep the texts of the last kind while closing, so the panel never shows empty.
  const k: PermissionKind = kind ?? "fda";
  return (
    <ModalDialog open={kind !== null} onOpenChange={onOpenChange}>
      <ModalDialogContent>
        <ModalDialogHeader>
          <ModalDialogTitle>{t(`${k}.title`)}</ModalDialogTitle>
          <ModalDialogDescription>
            {t(`${k}.description`)}
          </ModalDialogDescription>
        </ModalDialogHeader>
        <ModalDialogFooter>
          <ModalDialogCancel>{t(`${k}.later`)}</ModalDialogCancel>
          <ModalDialogAction
            onClick={() => {
              void (k === "fda"
                ? App.OpenFullDiskAccessSettings()
                : App.RelaunchElevated());
            }}
          >
            {k === "fda" ? t("fda.openSettings") : t("admin.runAsAdmin")}
          </ModalDialogAction>
        </ModalDialogFooter>
      </ModalDialogContent>
    </ModalDialog>
  );
}
