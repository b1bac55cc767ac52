import { useCallback, useEffect, useRef, useState } from "react";
import { App, onFindResults } from "@/lib/bridge";
import { useSizeMode } from "@/components/size-mode";
import type { FolderEntry } from "@/lib/types";

/** What the finding area shows in place of the folder: nothing, or one of its three views. */
export type FindMode = null | "search" | "largest" | "kinds";

export interface FindState {
  mode: FindMode;
  /** The search text as typed. */
  text: string;
  /** Rows of the running or finished search, in the order found (at most 10,000). */
  rows: FolderEntry[];
  /** Matches counted so far, every one, not only those shown. */
  total: number;
  done: boolean;
  /** Kind the largest-files view is limited to ("" for all). */
  kind: string;
  /**
   * Counts the changes made to the tree from the page (entries moved to the Trash): the views
   * that summarise the tree ask again when it changes.
   */
  treeVersion: number;
  /** The entry at `path` left the tree: it and whatever it held leave the search results. */
  removed: (path: string) => void;
  setText: (text: string) => void;
  show: (mode: FindMode, kind?: string) => void;
  close: () => void;
}

interface Found {
  rows: FolderEntry[];
  total: number;
}
const NOTHING: Found = { rows: [], total: 0 };

// Typing a few letters in a row sends one search, not one per letter.
const SEARCH_DELAY_MS = 120;

/**
 * The state of the finding views for the folder at `path`. A search runs on the backend and
 * streams its rows as "find:results" events tagged with the number this page gave it; rows of
 * an older search (cancelled by the newer one) are dropped by that number.
 */
export function useFind(drive: string | null, path: string | null): FindState {
  const [mode, setMode] = useState<FindMode>(null);
  const [text, setTextState] = useState("");
  const [{ rows, total }, setFound] = useState<Found>(NOTHING);
  const [done, setDone] = useState(true);
  const [kind, setKind] = useState("");
  const [treeVersion, setTreeVersion] = useState(0);
  const query = useRef(0);
  // Found rows are ranked and sized by the chosen size: a change of mode searches again.
  const apparent = useSizeMode().mode === "apparent";

  useEffect(
    () =>
      onFindResults((r) => {
        if (r.query !== query.current) return;
        setFound((old) => ({
          rows: r.rows.length > 0 ? old.rows.concat(r.rows) : old.rows,
          total: r.total,
        }));
        if (r.done) setDone(true);
      }),
    [],
  );

  useEffect(() => {
    if (mode !== "search" || path === null || text === "") return;
    const id = ++query.current;
    setFound(NOTHING);
    setDone(false);
    const timer = window.setTimeout(() => {
      App.FindByName(path, text, id, apparent).catch((err) => {
        // A newer search cancelled this one: its rows are already ignored.
        if (id === query.current) {
          console.error("Search failed:", err);
          setDone(true);
        }
      });
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [mode, path, text, apparent]);

  const setText = useCallback((next: string) => {
    setTextState(next);
    if (next !== "") setMode("search");
    else setMode((m) => (m === "search" ? null : m));
  }, []);

  const show = useCallback((next: FindMode, nextKind = "") => {
    setMode(next);
    setKind(nextKind);
  }, []);

  const close = useCallback(() => {
    query.current += 1;
    setMode(null);
    setTextState("");
    setFound(NOTHING);
    setDone(true);
  }, []);

  const removed = useCallback((path: string) => {
    const inside = path.endsWith("/") ? path : `${path}/`;
    const gone = (e: FolderEntry) =>
      e.path === path || e.path.startsWith(inside);
    setFound((old) => {
      const rows = old.rows.filter((e) => !gone(e));
      // Matches past the cap that lay inside a removed folder are not known here: the
      // count loses those it can see.
      const total = old.total - (old.rows.length - rows.length);
      return rows.length === old.rows.length ? old : { rows, total };
    });
    setTreeVersion((v) => v + 1);
  }, []);

  // Another drive starts on its folder, not on the last drive's findings.
  useEffect(() => close(), [drive, close]);

  return {
    mode,
    text,
    rows,
    total,
    done,
    kind,
    treeVersion,
    removed,
    setText,
    show,
    close,
  };
}
