import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { usePlatform } from "@/components/platform";

export interface PlatformLabels {
  reveal: string;
  moveToTrash: string;
  trash: string;
  deleteTitle: string;
}

/** The reveal and trash texts in the platform's own words, in the current language. */
export function usePlatformLabels(): PlatformLabels {
  const platform = usePlatform();
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  return useMemo(() => {
    if (platform === "windows")
      return {
        reveal: t("contextMenu.showInExplorer"),
        moveToTrash: t("contextMenu.moveToRecycleBin"),
        trash: t("recycleBin"),
        deleteTitle: t("confirmDelete.titleRecycleBin"),
      };
    return {
      reveal:
        platform === "linux"
          ? t("contextMenu.showInFileManager")
          : t("contextMenu.showInFinder"),
      moveToTrash: t("contextMenu.moveToTrash"),
      trash: t("trash"),
      deleteTitle: t("confirmDelete.titleTrash"),
    };
    // The language is a dependency in its own right: t may keep its identity across a switch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [platform, t, language]);
}
