import { useCallback, useEffect, useState } from "react";

// Asks again while a scan is running, as the map does, so the figures follow what is found.
const RESCAN_REFRESH_MS = 2000;

/**
 * The answer of `ask`, asked again when `deps` change, when `refresh` is called and, during a
 * scan, every RESCAN_REFRESH_MS. An answer overtaken by a newer question is dropped.
 */
export function useAnswer<T>(
  ask: () => Promise<T>,
  deps: readonly unknown[],
  scanning: boolean,
): [T | null, () => void] {
  const [answer, setAnswer] = useState<T | null>(null);
  const [tick, setTick] = useState(0);
  const refresh = useCallback(() => setTick((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    ask().then(
      (a) => live && setAnswer(a),
      // A newer query of the same kind cancelled this one: its answer is on the way.
      (err) => live && String(err) !== "context canceled" && console.error(err),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, tick]);
  useEffect(() => {
    if (!scanning) return;
    const timer = window.setInterval(refresh, RESCAN_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [scanning, refresh]);
  return [answer, refresh];
}
