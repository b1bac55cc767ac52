import { cn } from "@/lib/cn";

/**
 * The classes of a sidebar card's own button (a volume's, a chosen folder's): framed, lit on
 * hover, marked when selected. `extra` makes room for what a card lays over it.
 */
export function selectableCardClass(selected: boolean, extra?: string) {
  return cn(
    "block w-full cursor-pointer rounded-lg border p-3 text-left transition-colors hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none",
    extra,
    selected &&
      "border-primary bg-accent/30 [&_.text-muted-foreground]:text-muted-foreground-strong",
  );
}
