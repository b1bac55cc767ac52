import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { App } from "@/lib/bridge";
import { formatCount, formatSize } from "@/lib/format";
import type { UnseenSpace } from "@/lib/types";

/**
 * How much of a volume's used space its finished scan did not find, and what explains it:
 * deleted files that running programs still hold open, folders that could not be read,
 * snapshots. What nothing explains is given as the rest, never guessed at. Shown at the top
 * folder of a whole volume; `version` changes when the tree or the disk changed, to ask again.
 */
export function UnseenSpaceLine({
  path,
  version,
}: {
  path: string;
  version: unknown;
}) {
  const { t } = useTranslation();
  const [answer, setAnswer] = useState<UnseenSpace | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let live = true;
    App.GetUnseenSpace(path).then(
      (a) => live && setAnswer(a),
      (err) => console.error("Unseen space failed:", err),
    );
    return () => {
      live = false;
    };
  }, [path, version]);
  // Nothing missing, or nothing known (another backend): no line at all.
  if (!answer || answer.path !== path || answer.notFound === 0) return null;
  return (
    <div data-slot="unseen-space" className="min-w-0">
      <span>{t("unseen.notFound", { size: formatSize(answer.notFound) })}</span>{" "}
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="underline underline-offset-2 hover:text-foreground"
      >
        {t("unseen.details")}
      </button>
      {open && (
        <ul data-slot="unseen-details" className="mt-1 list-disc pl-5">
          {answer.heldOpen.length > 0 && (
            <li>
              {t("unseen.heldOpen", { size: formatSize(answer.heldOpenSize) })}
              <ul className="list-[circle] pl-5">
                {answer.heldOpen.map((f, i) => (
                  <li key={i} data-slot="unseen-held-open">
                    {t("unseen.heldOpenRow", {
                      program: f.program,
                      pid: String(f.pid),
                      size: formatSize(f.size),
                    })}
                  </li>
                ))}
              </ul>
            </li>
          )}
          {answer.unreadableFolders > 0 && (
            <li>
              {t("unseen.unreadable", {
                count: formatCount(answer.unreadableFolders),
              })}
            </li>
          )}
          {answer.snapshots.length > 0 && (
            <li>
              {t("unseen.snapshots", {
                size: formatSize(
                  answer.snapshots.reduce((n, s) => n + s.size, 0),
                ),
              })}
              <ul className="list-[circle] pl-5">
                {answer.snapshots.map((s, i) => (
                  <li key={i}>
                    {t("unseen.snapshotRow", {
                      name: s.name,
                      size: formatSize(s.size),
                    })}
                  </li>
                ))}
              </ul>
            </li>
          )}
          <li data-slot="unseen-rest">
            {t("unseen.rest", { size: formatSize(answer.rest) })}
          </li>
        </ul>
      )}
    </div>
  );
}
