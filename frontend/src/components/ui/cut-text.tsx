import type * as React from "react";
import { cn } from "@/lib/cn";

type CutTextProps = Omit<React.ComponentProps<"span">, "children" | "title"> & {
  /** A name or a path as it came from the system. */
  text: string;
};

// Set on hover rather than on every drawing: a title on a name that is shown whole would only
// repeat it, and reading the width of tens of rows on every redraw would cost layout.
function showWholeWhenCut(event: React.MouseEvent<HTMLElement>) {
  const el = event.currentTarget;
  if (el.scrollWidth > el.clientWidth) el.title = el.textContent ?? "";
  else el.removeAttribute("title");
}

/**
 * A name on one line, cut with an ellipsis where it does not fit; hovering a cut name shows it
 * whole. The name is isolated for bidirectional text, so that direction marks inside it (a
 * right-to-left override, say) cannot reorder the text around it.
 */
function CutText({ text, className, onMouseEnter, ...props }: CutTextProps) {
  return (
    <span
      className={cn("truncate", className)}
      onMouseEnter={(event) => {
        showWholeWhenCut(event);
        onMouseEnter?.(event);
      }}
      {...props}
    >
      <bdi>{text}</bdi>
    </span>
  );
}

export { CutText, showWholeWhenCut };
