import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { SegmentedSwitch } from "@/components/ui/segmented-switch";

export type FolderViewMode = "table" | "map";

const STORAGE_KEY = "orvane.folderView";

function storedMode(): FolderViewMode {
  try {
    return window.sessionStorage.getItem(STORAGE_KEY) === "map"
      ? "map"
      : "table";
  } catch {
    return "table";
  }
}

/** Table or map, remembered for the session (a reload keeps it, a new start shows the table). */
export function useViewMode(): [
  FolderViewMode,
  (mode: FolderViewMode) => void,
] {
  const [mode, setMode] = useState<FolderViewMode>(storedMode);
  const choose = useCallback((next: FolderViewMode) => {
    setMode(next);
    try {
      window.sessionStorage.setItem(STORAGE_KEY, next);
    } catch {
      // Storage refused (a private window): the choice lasts as long as the page.
    }
  }, []);
  return [mode, choose];
}

/** The two-way switch between the table and the map, in the folder browser's bar. */
export function ViewSwitch({
  mode,
  onChange,
}: {
  mode: FolderViewMode;
  onChange: (mode: FolderViewMode) => void;
}) {
  const { t } = useTranslation();
  return (
    <SegmentedSwitch
      label={t("view.label")}
      value={mode}
      options={[
        { value: "table", label: t("view.table") },
        { value: "map", label: t("view.map") },
      ]}
      onChange={onChange}
      className="ml-auto"
    />
  );
}
