import type * as React from "react";
import { cn } from "@/lib/cn";

type ProgressBarProps = Omit<React.ComponentProps<"div">, "children"> & {
  /** 0 to 100; anything outside is drawn as empty or full. */
  value?: number;
  indicatorClassName?: string;
};

/** A horizontal bar whose left `value` percent is filled. */
function ProgressBar({
  value,
  className,
  indicatorClassName,
  ...props
}: ProgressBarProps) {
  const v = Number.isFinite(value) ? Math.min(100, Math.max(0, value!)) : 0;
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={v}
      className={cn(
        "relative h-2 w-full overflow-hidden rounded-full bg-secondary",
        className,
      )}
      {...props}
    >
      <div
        data-slot="indicator"
        className={cn(
          "h-full w-full bg-primary transition-all duration-150",
          indicatorClassName,
        )}
        style={{ transform: `translateX(-${100 - v}%)` }}
      />
    </div>
  );
}

export { ProgressBar };
