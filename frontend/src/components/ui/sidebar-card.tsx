// A card of the sidebar (a volume's, a chosen folder's): a button that selects it, with the
// controls that lie over its top right corner as its siblings, not inside it (a button inside
// a button is neither valid nor reachable by a screen reader).

import type * as React from "react";
import { cn } from "@/lib/cn";
import { CutText } from "./cut-text";
import { IconButton } from "./icon-button";

/**
 * The classes of a sidebar card's own button: framed, lit on hover, marked when selected.
 * `extra` makes room for what a card lays over it.
 */
function selectableCardClass(selected: boolean, extra?: string) {
  return cn(
    "block w-full cursor-pointer rounded-lg border p-3 text-left transition-colors hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none",
    extra,
    selected &&
      "border-primary bg-accent/30 [&_.text-muted-foreground]:text-muted-foreground-strong",
  );
}

export interface SidebarCardProps {
  /** Names the data-slots: `${kind}-card` for the card, `${kind}-select` for its button. */
  kind: string;
  /** The path the card stands for, which `onSelect` is called with. */
  path: string;
  selected: boolean;
  onSelect: (path: string) => void;
  /** Classes of the button: room for the controls over it. */
  extra?: string;
  /** The controls over the button's top right corner. */
  controls: React.ReactNode;
  /** What the button shows. */
  children: React.ReactNode;
}

export function SidebarCard({
  kind,
  path,
  selected,
  onSelect,
  extra,
  controls,
  children,
}: SidebarCardProps) {
  return (
    <div
      data-slot={`${kind}-card`}
      data-state={selected ? "selected" : undefined}
      className="relative"
    >
      <button
        type="button"
        data-slot={`${kind}-select`}
        aria-current={selected ? "true" : undefined}
        onClick={() => onSelect(path)}
        className={selectableCardClass(selected, extra)}
      >
        {children}
      </button>
      {controls}
    </div>
  );
}

/** A card's name over its path, each cut to the card's width (the whole on hover). */
export function CardName({ name, path }: { name: string; path: string }) {
  return (
    <span className="min-w-0">
      <CutText text={name} className="block text-sm font-medium" />{" "}
      <CutText text={path} className="block text-xs text-muted-foreground" />
    </span>
  );
}

/** A line of small print on a card. */
export function CardNote({
  slot,
  className,
  children,
}: {
  slot?: string;
  className?: string;
  children: React.ReactNode;
}) {
  return (
    <span
      data-slot={slot}
      className={cn("block text-xs text-muted-foreground", className)}
    >
      {children}
    </span>
  );
}

/** A card's rescan button: turning while a scan runs, and disabled then. */
export function CardRescan({
  label,
  slot,
  scanning,
  onRescan,
  className,
}: {
  label: string;
  slot: string;
  scanning: boolean;
  onRescan: () => void;
  className: string;
}) {
  return (
    <IconButton
      label={label}
      icon="refresh-cw"
      iconClassName={cn("size-3.5", scanning && "animate-spin")}
      data-slot={slot}
      className={className}
      disabled={scanning}
      onClick={onRescan}
    />
  );
}
