import { useCallback, useEffect, useRef, useState } from "react";
import { App } from "@/lib/bridge";
import { useSizeMode } from "@/components/size-mode";
import type { TreemapAnswer } from "@/lib/types";

/** Levels below the current folder that the map shows. */
export const MAP_DEPTH = 8;
/** Most tiles asked for; with one tile per 4×4 pixels, a large window reaches it. */
export const MAX_TILES = 10000;
/** During a scan the map is asked for again at most this often. */
export const LIVE_INTERVAL_MS = 1000;

/** A User Timing entry from `start` to now; nothing when the page has no such API. */
export function measure(name: string, start: number) {
  try {
    performance.measure(name, { start, end: performance.now() });
  } catch {
    // An engine without User Timing level 3: the figures are only ever read by benchmarks.
  }
}

/** The tile budget for a box of this many CSS pixels: about one tile per 4×4 pixels. */
export function tileBudget(width: number, height: number): number {
  if (width <= 0 || height <= 0) return MAX_TILES;
  return Math.max(200, Math.min(MAX_TILES, Math.floor((width * height) / 16)));
}

/**
 * The treemap answer of `path`: asked for when the path or `version` changes (the tree is
 * compared with another scan), every second while `scanning`, and once more when the scan
 * ends, so the map settles on the final figures. The last answer
 * stays until the next one is there, so the picture is replaced, never blanked.
 */
export function useTreemap(
  path: string | null,
  scanning: boolean,
  budget: () => number,
  version?: unknown,
): TreemapAnswer | null {
  const [answer, setAnswer] = useState<TreemapAnswer | null>(null);
  const pathRef = useRef(path);
  pathRef.current = path;
  // Tiles sized by the chosen size: a change of mode asks for a new picture.
  const apparent = useSizeMode().mode === "apparent";
  const busy = useRef(false);
  const again = useRef(false);

  const fetchMap = useCallback(async () => {
    const asked = pathRef.current;
    if (asked === null) return;
    // One request at a time; a tick that finds one on its way asks again when it is back.
    if (busy.current) {
      again.current = true;
      return;
    }
    busy.current = true;
    try {
      const start = performance.now();
      const got = await App.GetTreemap(asked, MAP_DEPTH, budget(), apparent);
      // Where the time of a map goes, for the page benchmark: the answer (sent, made,
      // carried and decoded), its layout, its drawing.
      measure("treemap:answer", start);
      if (got && asked === pathRef.current) setAnswer(got);
    } catch (err) {
      console.error("Failed to load folder:", err);
    } finally {
      busy.current = false;
      if (again.current) {
        again.current = false;
        void fetchMap();
      }
    }
  }, [budget, apparent]);

  useEffect(() => {
    void fetchMap();
  }, [path, fetchMap, version]);

  useEffect(() => {
    if (!scanning) return;
    const timer = setInterval(() => void fetchMap(), LIVE_INTERVAL_MS);
    return () => {
      clearInterval(timer);
      // The scan ended (or the view went): one more answer with the final figures.
      void fetchMap();
    };
  }, [scanning, fetchMap]);

  return answer;
}
