import { useTranslation } from "react-i18next";
import { IconButton } from "@/components/ui/icon-button";
import { showWholeWhenCut } from "@/components/ui/cut-text";
import { Icon } from "@/components/ui/icon";
import { cn } from "@/lib/cn";
import type * as React from "react";
import type { Crumb } from "./crumbs";

export interface BreadcrumbsProps {
  breadcrumbs: Crumb[];
  onNavigate: (path: string) => void;
  canGoBack: boolean;
  canGoForward: boolean;
  onBack: () => void;
  onForward: () => void;
  /** Controls at the bar's right end (the view switch). */
  children?: React.ReactNode;
}

/** The bar above the table: back, forward, and the trail of folders. */
export function Breadcrumbs({
  breadcrumbs,
  onNavigate,
  canGoBack,
  canGoForward,
  onBack,
  onForward,
  children,
}: BreadcrumbsProps) {
  const { t } = useTranslation();
  if (breadcrumbs.length === 0) return null;
  const last = breadcrumbs.length - 1;
  // The history's two steps, back and forward.
  const steps = [
    {
      slot: "back",
      label: t("nav.back"),
      icon: "chevron-left",
      enabled: canGoBack,
      onClick: onBack,
    },
    {
      slot: "forward",
      label: t("nav.forward"),
      icon: "chevron-right",
      enabled: canGoForward,
      onClick: onForward,
    },
  ] as const;
  return (
    <div className="flex shrink-0 items-center gap-1 border-b bg-background px-3 py-2">
      {steps.map((step) => (
        <IconButton
          key={step.slot}
          label={step.label}
          icon={step.icon}
          className="h-7 w-7"
          disabled={!step.enabled}
          onClick={step.onClick}
          data-slot={step.slot}
        />
      ))}
      <nav
        aria-label={t("nav.path")}
        className="ml-2 flex min-w-0 items-center gap-0.5 overflow-hidden"
      >
        {breadcrumbs.map((crumb, i) => (
          <div key={crumb.path} className="flex shrink-0 items-center">
            {i > 0 && (
              <Icon
                name="chevron-right"
                className="mx-0.5 size-3.5 text-muted-foreground"
              />
            )}
            <button
              type="button"
              onClick={() => onNavigate(crumb.path)}
              aria-current={i === last ? "location" : undefined}
              onMouseEnter={showWholeWhenCut}
              className={cn(
                "max-w-[200px] truncate rounded-sm px-1.5 py-0.5 text-sm hover:bg-accent",
                i === last
                  ? "font-medium text-foreground"
                  : "text-muted-foreground",
              )}
            >
              <bdi>{crumb.label}</bdi>
            </button>
          </div>
        ))}
      </nav>
      {children}
    </div>
  );
}
