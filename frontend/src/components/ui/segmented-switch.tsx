import { Button } from "./button";
import { cn } from "@/lib/cn";

/**
 * A row of pressed/unpressed buttons of which one is on: the folder browser's Table/Map and
 * size switches. Each option says its state as aria-pressed and data-state.
 */
export function SegmentedSwitch<T extends string>({
  label,
  value,
  options,
  onChange,
  className,
}: {
  /** The group's accessible name. */
  label: string;
  value: T;
  options: { value: T; label: string }[];
  onChange: (value: T) => void;
  className?: string;
}) {
  return (
    <div
      role="group"
      aria-label={label}
      className={cn(
        "flex shrink-0 items-center gap-0.5 rounded-md bg-muted p-0.5",
        className,
      )}
    >
      {options.map((option) => (
        <Button
          key={option.value}
          variant="ghost"
          size="sm"
          aria-pressed={value === option.value}
          data-state={value === option.value ? "on" : "off"}
          onClick={() => onChange(option.value)}
          className={cn(
            "h-7 rounded-sm px-2.5",
            value === option.value &&
              "bg-background shadow-sm hover:bg-background",
          )}
        >
          {option.label}
        </Button>
      ))}
    </div>
  );
}
