import type * as React from "react";
import { Button } from "./button";
import { Icon, type IconName } from "./icon";

export interface IconButtonProps extends Omit<
  React.ComponentProps<typeof Button>,
  "children" | "title"
> {
  /** What the button does: its accessible name and its tooltip. */
  label: string;
  icon: IconName;
  iconClassName?: string;
}

/** A glyph button, named by its label and tooltip (the bars have no room for words). */
export function IconButton({
  label,
  icon,
  iconClassName = "size-4",
  ...props
}: IconButtonProps) {
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={label}
      title={label}
      {...props}
    >
      <Icon name={icon} className={iconClassName} />
    </Button>
  );
}
