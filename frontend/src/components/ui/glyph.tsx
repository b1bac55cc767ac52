import { File, Folder, FolderLock, type LucideIcon } from "lucide-react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { cn } from "@/lib/cn";

// The glyphs a table row shows, drawn by one box each: a row of a large folder is made tens of
// times in one drawing, and an icon made of SVG elements (built anew by React each time) costs
// more than the rest of the row together.
const glyphs = {
  file: File,
  folder: Folder,
  "folder-lock": FolderLock,
} as const satisfies Record<string, LucideIcon>;

export type GlyphName = keyof typeof glyphs;

// Each glyph becomes a mask over a box filled with the text colour, in one style sheet made
// when the page loads (outside any drawing, which a second root must not run inside). The icon
// set's own drawing is the source, so glyphs and icons never differ.
function addStyleSheet() {
  const rules = Object.entries(glyphs).map(([name, Icon]) => {
    const host = document.createElement("div");
    const root = createRoot(host);
    flushSync(() => root.render(<Icon />));
    const svg = host.innerHTML;
    root.unmount();
    const url = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
    return `.glyph[data-icon="${name}"]{-webkit-mask-image:${url};mask-image:${url}}`;
  });
  const sheet = document.createElement("style");
  sheet.dataset.slot = "glyphs";
  sheet.textContent =
    ".glyph{display:inline-block;flex-shrink:0;background-color:currentColor;" +
    "-webkit-mask-size:100% 100%;mask-size:100% 100%;-webkit-mask-repeat:no-repeat;mask-repeat:no-repeat}" +
    rules.join("");
  document.head.append(sheet);
}

if (typeof document !== "undefined") addStyleSheet();

/** A row's glyph, in the current text colour; sized by its class (size-4 unless told). */
function Glyph({ name, className }: { name: GlyphName; className?: string }) {
  return (
    <span
      aria-hidden="true"
      data-icon={name}
      className={cn("glyph size-4", className)}
    />
  );
}

export { Glyph };
