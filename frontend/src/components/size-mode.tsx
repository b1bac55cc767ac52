import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useState,
  type ReactNode,
} from "react";
import { listingIn, type SizeMode } from "@/lib/sizes";
import type { FolderContents } from "@/lib/types";

const STORAGE_KEY = "orvane.sizeMode";

function storedMode(): SizeMode {
  try {
    return window.sessionStorage.getItem(STORAGE_KEY) === "apparent"
      ? "apparent"
      : "disk";
  } catch {
    return "disk";
  }
}

interface SizeModeValue {
  mode: SizeMode;
  setMode: (mode: SizeMode) => void;
}

// Parts drawn on their own (a component test, a panel outside the window) show sizes on disk,
// the figure the program is about; only the window's provider lets the user switch.
const SizeModeContext = createContext<SizeModeValue>({
  mode: "disk",
  setMode: () => {},
});

/** Size on disk or apparent size, remembered for the session as the Table/Map choice is. */
export function SizeModeProvider({ children }: { children: ReactNode }) {
  const [mode, setState] = useState<SizeMode>(storedMode);
  const setMode = useCallback((next: SizeMode) => {
    setState(next);
    try {
      window.sessionStorage.setItem(STORAGE_KEY, next);
    } catch {
      // Storage refused (a private window): the choice lasts as long as the page.
    }
  }, []);
  const value = useMemo(() => ({ mode, setMode }), [mode, setMode]);
  return <SizeModeContext value={value}>{children}</SizeModeContext>;
}

export function useSizeMode(): SizeModeValue {
  return useContext(SizeModeContext);
}

/** The listing in the chosen size mode, made again only when the listing or the mode change. */
export function useSizedListing(
  contents: FolderContents | null,
): FolderContents | null {
  const { mode } = useSizeMode();
  return useMemo(
    () => (contents ? listingIn(contents, mode) : null),
    [contents, mode],
  );
}
