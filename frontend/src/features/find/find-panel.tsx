import { KindsView } from "./kinds-view";
import { LargestView } from "./largest-view";
import type { ResultActions } from "./result-table";
import { SearchResults } from "./search-results";
import type { FindState } from "./use-find";

export interface FindPanelProps {
  find: FindState;
  /** The folder the views are of. */
  path: string;
  /** The top folder of the volume, which the largest files may be asked of instead. */
  volumePath?: string | null;
  scanning: boolean;
  actions: ResultActions;
  /** False: the rows' open, reveal and Trash are offered disabled (an imported scan). */
  diskActions?: boolean;
}

/** The finding view that takes the table's place: search results, largest, or by kind. */
export function FindPanel({
  find,
  path,
  scanning,
  actions,
  diskActions = true,
  volumePath = null,
}: FindPanelProps) {
  // What the two views of rows both take.
  const rows = { find, path, actions, diskActions };
  return (
    <div
      data-find=""
      data-slot="find"
      className="flex min-h-0 flex-1 flex-col overflow-hidden"
    >
      {find.mode === "search" && <SearchResults {...rows} />}
      {find.mode === "largest" && (
        <LargestView {...rows} volumePath={volumePath} scanning={scanning} />
      )}
      {find.mode === "kinds" && (
        <KindsView find={find} path={path} scanning={scanning} />
      )}
    </div>
  );
}
