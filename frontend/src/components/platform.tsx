import { createContext, useContext } from "react";
import type { Platform } from "@/lib/types";

/**
 * The platform the backend reports. Without a provider above, and until the backend has
 * answered, the page labels things as on macOS.
 */
export const PlatformContext = createContext<Platform>("darwin");

export function usePlatform(): Platform {
  return useContext(PlatformContext);
}
