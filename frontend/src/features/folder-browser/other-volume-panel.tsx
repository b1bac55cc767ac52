import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { useVolumeAt } from "@/components/volumes";

/**
 * Shown in place of the rows when the folder entered is the mount point of another volume:
 * the scan stays on one volume, so there is nothing of it to list here; the user may scan that
 * volume instead.
 */
export function OtherVolumePanel({
  path,
  onScan,
}: {
  path: string;
  onScan?: (path: string) => void;
}) {
  const { t } = useTranslation();
  const name = useVolumeAt(path)?.name ?? path;
  return (
    <div
      data-slot="other-volume"
      className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center text-sm text-muted-foreground"
    >
      <Icon name="hard-drive" className="size-8" />
      <p className="font-medium text-foreground">
        {t("otherVolume.title", { name })}
      </p>
      <p>{t("otherVolume.body")}</p>
      {onScan && (
        <Button variant="outline" onClick={() => onScan(path)}>
          {t("otherVolume.scan", { name })}
        </Button>
      )}
    </div>
  );
}
