import { FILE_KINDS, type FileKind, type TreemapAnswer } from "@/lib/types";

/**
 * Fill colours of the file kinds, in FILE_KINDS order. Chosen to stay apart from each other
 * and from the greys of folder frames, with dark text readable on all of them.
 */
export const KIND_COLOURS: readonly string[] = [
  "#f472b6", // image: pink
  "#a78bfa", // video: violet
  "#34d399", // audio: green
  "#fb923c", // archive: orange
  "#60a5fa", // document: blue
  "#facc15", // code: yellow
  "#f87171", // application: red
  "#94a3b8", // system: slate
  "#d6d3d1", // other: stone
];

export interface KindShare {
  kind: FileKind;
  colour: string;
  bytes: number;
  /** Percent of all file bytes below the folder. */
  share: number;
}

/** The kinds present below the folder, largest share first. */
export function kindShares(kinds: TreemapAnswer["kinds"]): KindShare[] {
  const total = FILE_KINDS.reduce((sum, k) => sum + (kinds[k] ?? 0), 0);
  if (total <= 0) return [];
  return FILE_KINDS.map((kind, i) => ({
    kind,
    colour: KIND_COLOURS[i],
    bytes: kinds[kind] ?? 0,
    share: ((kinds[kind] ?? 0) / total) * 100,
  }))
    .filter((k) => k.bytes > 0)
    .sort((a, b) => b.bytes - a.bytes);
}
