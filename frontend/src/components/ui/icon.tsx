import {
  ArrowDown,
  ArrowUp,
  ArrowUpDown,
  ChevronLeft,
  ChevronRight,
  CircleCheckBig,
  CircleDashed,
  File,
  Folder,
  FolderLock,
  FolderX,
  HardDrive,
  History,
  Link2,
  LoaderCircle,
  Network,
  RefreshCw,
  X,
  type LucideProps,
} from "lucide-react";
import { cn } from "@/lib/cn";

const glyphs = {
  "arrow-down": ArrowDown,
  "arrow-up": ArrowUp,
  "arrow-up-down": ArrowUpDown,
  "chevron-left": ChevronLeft,
  "chevron-right": ChevronRight,
  "circle-check-big": CircleCheckBig,
  "circle-dashed": CircleDashed,
  file: File,
  folder: Folder,
  "folder-lock": FolderLock,
  "folder-x": FolderX,
  "hard-drive": HardDrive,
  history: History,
  "link-2": Link2,
  "loader-circle": LoaderCircle,
  network: Network,
  "refresh-cw": RefreshCw,
  x: X,
} as const;

export type IconName = keyof typeof glyphs;

type IconProps = Omit<LucideProps, "ref"> & { name: IconName };

/** A glyph of the page's icon set, addressed by name, in the current text colour. */
function Icon({ name, className, ...props }: IconProps) {
  const Glyph = glyphs[name];
  return (
    <Glyph
      aria-hidden="true"
      data-icon={name}
      className={cn("size-4 shrink-0", className)}
      {...props}
    />
  );
}

export { Icon };
