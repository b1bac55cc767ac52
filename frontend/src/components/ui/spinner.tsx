import { cn } from "@/lib/cn";
import { Icon } from "./icon";

/** The "loader-circle" glyph turning once a second. Size and colour come from className. */
function Spinner({ className }: { className?: string }) {
  return (
    <Icon
      name="loader-circle"
      data-slot="spinner"
      className={cn("animate-spin", className)}
    />
  );
}

export { Spinner };
