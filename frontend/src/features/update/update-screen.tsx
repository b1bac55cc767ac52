import { useTranslation } from "react-i18next";
import { Spinner } from "@/components/ui/spinner";

export type UpdateStatus = "checking" | "downloading" | "restarting";

export interface UpdateScreenProps {
  status: UpdateStatus;
  /** The version announced with the last "downloading" status; may be empty. */
  version: string;
}

/** Covers the window while an update check, download or restart is under way. */
export function UpdateScreen({ status, version }: UpdateScreenProps) {
  const { t } = useTranslation();
  const text =
    status === "downloading"
      ? t("update.downloading", { version })
      : status === "restarting"
        ? t("update.restarting")
        : t("update.checking");
  return (
    <div className="flex h-screen items-center justify-center bg-background">
      <div className="flex flex-col items-center gap-4 text-center">
        <Spinner className="size-8 text-primary" />
        <p className="text-sm font-medium" role="status">
          {text}
        </p>
      </div>
    </div>
  );
}
