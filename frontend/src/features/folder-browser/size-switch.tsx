import { useTranslation } from "react-i18next";
import { useSizeMode } from "@/components/size-mode";
import { SegmentedSwitch } from "@/components/ui/segmented-switch";

/**
 * "Size on disk" or "Apparent size", in the folder browser's bar: the table, the map, the
 * found rows, the summaries and the status bar all show the size chosen here.
 */
export function SizeSwitch() {
  const { t } = useTranslation();
  const { mode, setMode } = useSizeMode();
  return (
    <SegmentedSwitch
      label={t("sizes.label")}
      value={mode}
      options={[
        { value: "disk", label: t("sizes.onDisk") },
        { value: "apparent", label: t("sizes.apparent") },
      ]}
      onChange={setMode}
    />
  );
}
