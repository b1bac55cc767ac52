import type * as React from "react";
import { CutText } from "@/components/ui/cut-text";
import { Glyph } from "@/components/ui/glyph";
import { cn } from "@/lib/cn";
import type { FolderEntry } from "@/lib/types";
import { EntryMarks, hasEntryMark } from "./entry-marks";
import { UnreadableMark } from "./unreadable-mark";

// A cell that cuts its name shows it whole on hover (see CutText).
function titleWhenCut(event: React.MouseEvent<HTMLTableCellElement>) {
  const cell = event.currentTarget;
  const name = cell.querySelector("bdi");
  if (!name) return;
  if (cell.scrollWidth > cell.clientWidth) name.title = name.textContent ?? "";
  else name.removeAttribute("title");
}

export function NameCell({
  entry,
  restrictedText,
}: {
  entry: FolderEntry;
  restrictedText: string;
}) {
  // Beside the name in a cell that cuts it, the glyph is set in the line of text.
  const inLine = "mr-2 align-[-0.2em]";
  const glyph = entry.isRestricted ? (
    <Glyph name="folder-lock" className="text-amber-500" />
  ) : entry.isDir ? (
    <Glyph name="folder" className={cn(inLine, "text-blue-500")} />
  ) : (
    <Glyph name="file" className={cn(inLine, "text-muted-foreground")} />
  );
  // Most rows: the cell itself cuts the name, and the name's own element takes the whole-name
  // title. That element is keyed by the name, so that a row drawn again for another entry never
  // keeps the title set for the one before.
  if (!entry.isRestricted && !entry.isUnreadable && !hasEntryMark(entry)) {
    return (
      <td
        role="gridcell"
        className="truncate px-3 py-1.5"
        onMouseEnter={titleWhenCut}
      >
        {glyph}
        <bdi key={entry.name}>{entry.name}</bdi>
      </td>
    );
  }
  return (
    <td key={entry.name} role="gridcell" className="px-3 py-1.5">
      <div className="flex min-w-0 items-center gap-2">
        {glyph}
        <CutText
          text={entry.name}
          className={cn(entry.isRestricted && "text-muted-foreground")}
        />
        <UnreadableMark entry={entry} />
        <EntryMarks entry={entry} />
        {entry.isRestricted && (
          <span className="shrink-0 text-xs text-muted-foreground/60">
            {restrictedText}
          </span>
        )}
      </div>
    </td>
  );
}
