// The parts every finding view shares: its header line, its way back and its empty text.

import type * as React from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import type { FindState } from "./use-find";

export function Header({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex shrink-0 items-center gap-2 border-b px-3 py-1.5 text-xs text-muted-foreground">
      {children}
    </div>
  );
}

export function BackButton({ find }: { find: FindState }) {
  const { t } = useTranslation();
  return (
    <Button
      variant="ghost"
      size="sm"
      className="ml-auto h-6 px-2 text-xs"
      onClick={find.close}
    >
      {t("find.back")}
    </Button>
  );
}

export function Empty({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center p-6 text-sm text-muted-foreground">
      {text}
    </div>
  );
}
