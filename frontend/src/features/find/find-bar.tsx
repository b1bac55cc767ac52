import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import type { FindState } from "./use-find";

/** The search field and the two summary views' buttons, in the folder browser's bar. */
export function FindBar({ find }: { find: FindState }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);

  // Ctrl+F (Cmd+F on macOS) reaches the field from anywhere on the page.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (
        (e.ctrlKey || e.metaKey) &&
        !e.altKey &&
        e.key.toLowerCase() === "f"
      ) {
        e.preventDefault();
        input.current?.focus();
        input.current?.select();
      } else if (
        e.key === "Escape" &&
        find.mode !== null &&
        e.target instanceof Element &&
        e.target.closest("[data-find]")
      ) {
        // Only from the field or the results: a menu or a dialog keeps its own Escape.
        e.preventDefault();
        find.close();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [find]);

  const toggle = (mode: "largest" | "kinds", label: string) => (
    <Button
      variant="ghost"
      size="sm"
      aria-pressed={find.mode === mode}
      onClick={() => (find.mode === mode ? find.close() : find.show(mode))}
      className={cn(
        "h-7 shrink-0 rounded-sm px-2.5",
        find.mode === mode && "bg-muted",
      )}
    >
      {label}
    </Button>
  );

  return (
    <div data-find="" className="ml-2 flex shrink-0 items-center gap-1">
      <input
        ref={input}
        type="search"
        role="searchbox"
        aria-label={t("find.search")}
        placeholder={t("find.placeholder")}
        value={find.text}
        onChange={(e) => find.setText(e.target.value)}
        className="h-7 w-72 min-w-0 rounded-md border bg-background px-2 text-sm outline-none focus:ring-1 focus:ring-ring"
      />
      {toggle("largest", t("find.largest"))}
      {toggle("kinds", t("find.byKind"))}
    </div>
  );
}
