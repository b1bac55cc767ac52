import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Icon } from "@/components/ui/icon";
import { useSizeMode } from "@/components/size-mode";
import { formatSize } from "@/lib/format";
import { rowsIn } from "@/lib/sizes";
import { BackButton, Empty, Header } from "./find-parts";
import { ResultTable, matchedSize, type ResultActions } from "./result-table";
import type { FindState } from "./use-find";

/** The rows whose names match the search, as they stream in. */
export function SearchResults({
  find,
  path,
  actions,
  diskActions,
}: {
  find: FindState;
  /** The folder searched, named above the rows. */
  path: string;
  actions: ResultActions;
  diskActions: boolean;
}) {
  const { t } = useTranslation();
  const { mode } = useSizeMode();
  const rows = useMemo(() => rowsIn(find.rows, mode), [find.rows, mode]);
  const shown = find.rows.length;
  return (
    <>
      <Header>
        <span aria-live="polite" className="flex min-w-0 gap-1">
          <span data-slot="find-count" className="shrink-0">
            {shown < find.total
              ? t("find.someMatches", { shown, count: find.total })
              : t("find.matches", { count: find.total })}
          </span>
          {/* What the rows hold together, and the folder searched. */}
          <span data-slot="find-searched" className="truncate" title={path}>
            {t("find.searched", {
              size: formatSize(matchedSize(find.rows)),
              folder: path,
            })}
          </span>
        </span>
        {!find.done && (
          <Icon
            name="loader-circle"
            className="size-3.5 animate-spin"
            aria-label={t("find.searching")}
          />
        )}
        <BackButton find={find} />
      </Header>
      <div className="min-h-0 flex-1 overflow-auto">
        {find.done && find.total === 0 ? (
          <Empty text={t("find.noMatches")} />
        ) : (
          <ResultTable
            rows={rows}
            actions={actions}
            diskActions={diskActions}
          />
        )}
      </div>
    </>
  );
}
