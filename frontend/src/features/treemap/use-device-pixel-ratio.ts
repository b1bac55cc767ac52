import { useEffect, useState } from "react";

/**
 * The screen's device pixels per CSS pixel, followed as it changes: a window moved to a screen
 * of another density, or the page zoomed, must be drawn again at the new one to stay sharp.
 */
export function useDevicePixelRatio(): number {
  const [dpr, setDpr] = useState(() => window.devicePixelRatio || 1);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(`(resolution: ${dpr}dppx)`);
    const changed = () => setDpr(window.devicePixelRatio || 1);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, [dpr]);
  return dpr;
}
