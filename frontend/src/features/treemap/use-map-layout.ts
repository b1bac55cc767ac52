import { useMemo, useState } from "react";
import type { TreemapAnswer } from "@/lib/types";
import type { MapColours } from "./growth-legend";
import { layoutTreemap, tilePaths } from "./layout";
import { BY_KIND, byGrowth } from "./tile-colours";
import { measure } from "./use-treemap";

/** The answer laid out in a box of `size`, and each tile's path. */
export function useMapLayout(
  answer: TreemapAnswer | null,
  size: { width: number; height: number },
) {
  const layout = useMemo(() => {
    if (!answer) return { tiles: [], width: 0, height: 0 };
    const start = performance.now();
    const laid = layoutTreemap(answer, size.width, size.height);
    measure("treemap:layout", start);
    return laid;
  }, [answer, size.width, size.height]);
  const paths = useMemo(() => (answer ? tilePaths(answer) : []), [answer]);
  return { layout, paths };
}

/** The map's colouring: by kind, or by growth while the answer says how each tile changed. */
export function useMapColours(answer: TreemapAnswer | null) {
  const [colours, setColours] = useState<MapColours>("kind");
  const changes = colours === "growth" ? answer?.changes : undefined;
  const colouring = useMemo(
    () => (changes ? byGrowth(changes) : BY_KIND),
    [changes],
  );
  return {
    colouring,
    byGrowth: changes !== undefined,
    /** Offered only while the tree is compared. */
    setColours: answer?.changes ? setColours : undefined,
  };
}
