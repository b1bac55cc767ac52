import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";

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
  const option = (value: FolderViewMode, label: string) => (
    <Button
      variant="ghost"
      size="sm"
      aria-pressed={mode === value}
      data-state={mode === value ? "on" : "off"}
      onClick={() => onChange(value)}
      className={cn(
        "h-7 rounded-sm px-2.5",
        mode === value && "bg-background shadow-sm hover:bg-background",
      )}
    >
      {label}
    </Button>
  );
  return (
    <div
      role="group"
      aria-label={t("view.label")}
      className="ml-auto flex shrink-0 items-center gap-0.5 rounded-md bg-muted p-0.5"
    >
      {option("table", t("view.table"))}
      {option("map", t("view.map"))}
    </div>
  );
}
