import { useTranslation } from "react-i18next";
import { ModalQuestion } from "@/components/ui/modal-dialog";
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
    <ModalQuestion
      open={kind !== null}
      onClose={() => onOpenChange(false)}
      title={t(`${k}.title`)}
      description={t(`${k}.description`)}
      cancel={t(`${k}.later`)}
      action={k === "fda" ? t("fda.openSettings") : t("admin.runAsAdmin")}
      onAction={() => {
        void (k === "fda"
          ? App.OpenFullDiskAccessSettings()
          : App.RelaunchElevated());
      }}
    />
  );
}
