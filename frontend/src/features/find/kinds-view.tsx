import { useTranslation } from "react-i18next";
import { useSizeMode } from "@/components/size-mode";
import { App } from "@/lib/bridge";
import { formatSize } from "@/lib/format";
import { KIND_COLOURS } from "@/lib/kinds";
import { FILE_KINDS, type SpaceByKindAnswer } from "@/lib/types";
import { BackButton, Empty, Header } from "./find-parts";
import { useAnswer } from "./use-answer";
import type { FindState } from "./use-find";

/** The space below the folder by kind of file and by extension. */
export function KindsView({
  find,
  path,
  scanning,
}: {
  find: FindState;
  path: string;
  scanning: boolean;
}) {
  const { t } = useTranslation();
  const apparent = useSizeMode().mode === "apparent";
  const [answer] = useAnswer<SpaceByKindAnswer>(
    () => App.GetSpaceByKind(path, apparent),
    [path, find.treeVersion, apparent],
    scanning,
  );
  const current = answer && answer.path === path ? answer : null;
  if (!current) return <Empty text={t("content.loading")} />;
  const kinds = [...current.kinds]
    .filter((k) => k.count > 0)
    .sort((a, b) => b.size - a.size);
  const largestKind = Math.max(1, ...kinds.map((k) => k.size));
  const largestExt = Math.max(1, ...current.extensions.map((e) => e.size));
  return (
    <>
      <Header>
        <span>
          {t("find.kindsSummary", {
            size: formatSize(current.size),
            count: current.files,
          })}
        </span>
        <BackButton find={find} />
      </Header>
      <div className="grid min-h-0 flex-1 grid-cols-1 gap-6 overflow-auto p-4 md:grid-cols-2">
        <section>
          <h3 className="mb-2 text-sm font-medium">{t("find.kindsTitle")}</h3>
          {kinds.length === 0 && <Empty text={t("find.nothing")} />}
          <ul className="space-y-1" data-slot="kind-bars">
            {kinds.map((k) => (
              <li key={k.kind}>
                <button
                  type="button"
                  data-kind={k.kind}
                  title={t("find.largestOfKind")}
                  onClick={() => find.show("largest", k.kind)}
                  className="flex w-full items-center gap-2 rounded-sm px-1 py-0.5 text-left text-sm hover:bg-accent/40"
                >
                  <span
                    data-slot="kind-name"
                    className="w-44 shrink-0 truncate"
                  >
                    {t(`treemap.kinds.${k.kind}`)}
                  </span>
                  <span className="h-3 flex-1">
                    <span
                      className="block h-3 rounded-sm"
                      style={{
                        width: `${Math.max(0.5, (k.size / largestKind) * 100)}%`,
                        background: KIND_COLOURS[FILE_KINDS.indexOf(k.kind)],
                      }}
                    />
                  </span>
                  <span className="w-20 shrink-0 text-right text-muted-foreground tabular-nums">
                    {formatSize(k.size)}
                  </span>
                  <span className="w-32 shrink-0 text-right text-xs whitespace-nowrap text-muted-foreground tabular-nums">
                    {t("find.fileCount", { count: k.count })}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
        <section>
          <h3 className="mb-2 text-sm font-medium">
            {t("find.extensionsTitle")}
          </h3>
          <ul className="space-y-1" data-slot="extension-bars">
            {current.extensions.map((e) => (
              <li
                key={e.extension}
                className="flex items-center gap-2 px-1 py-0.5 text-sm"
              >
                <span className="w-28 shrink-0 truncate font-mono text-xs">
                  {e.extension === ""
                    ? t("find.noExtension")
                    : `.${e.extension}`}
                </span>
                <span className="h-2.5 flex-1">
                  <span
                    className="block h-2.5 rounded-sm bg-muted-foreground/40"
                    style={{
                      width: `${Math.max(0.5, (e.size / largestExt) * 100)}%`,
                    }}
                  />
                </span>
                <span className="w-20 shrink-0 text-right text-muted-foreground tabular-nums">
                  {formatSize(e.size)}
                </span>
                <span className="w-32 shrink-0 text-right text-xs whitespace-nowrap text-muted-foreground tabular-nums">
                  {t("find.fileCount", { count: e.count })}
                </span>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </>
  );
}
