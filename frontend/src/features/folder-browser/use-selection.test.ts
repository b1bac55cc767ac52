import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { entry } from "@/testing/fixtures";
import type { FolderEntry } from "@/lib/types";
import { useSelection } from "./use-selection";

const file = (name: string, size: number) =>
  entry({ name, path: `/f/${name}`, size, isDir: false });

describe("useSelection", () => {
  it("follows the listing: fresh figures for its picks, none for an entry that left", () => {
    const first = [file("a", 1), file("b", 2), file("c", 3)];
    const { result, rerender } = renderHook(
      ({ listing }: { listing: FolderEntry[] }) => useSelection("/f", listing),
      { initialProps: { listing: first } },
    );
    act(() => result.current.select(first[0], {}, first));
    act(() => result.current.select(first[2], { toggle: true }, first));
    expect(result.current.entries).toEqual([first[0], first[2]]);
    expect(result.current.size).toBe(4);

    // A scan tick: new records, new sizes, same names; then "a" goes to the Trash.
    const tick = [file("a", 10), file("b", 20), file("c", 30)];
    rerender({ listing: tick });
    expect(result.current.entries).toEqual([tick[0], tick[2]]);
    expect(result.current.size).toBe(40);
    const after = [tick[1], tick[2]];
    rerender({ listing: after });
    expect(result.current.entries).toEqual([tick[2]]);

    // Picks made before and after the tick stay together.
    act(() => result.current.select(after[0], { toggle: true }, after));
    expect(result.current.entries.map((e) => e.name)).toEqual(["b", "c"]);
  });

  it("spans a Shift range in the order shown, from an anchor chosen before a tick", () => {
    const first = [file("a", 1), file("b", 2), file("c", 3), file("d", 4)];
    const { result, rerender } = renderHook(
      ({ listing }: { listing: FolderEntry[] }) => useSelection("/f", listing),
      { initialProps: { listing: first } },
    );
    act(() => result.current.select(first[3], {}, first));
    const tick = first.map((e) => file(e.name, e.size + 1));
    rerender({ listing: tick });
    // Shown largest first: d, c, b, a.
    const shown = [...tick].reverse();
    act(() => result.current.select(tick[1], { range: true }, shown));
    expect([...result.current.paths].sort()).toEqual(["/f/b", "/f/c", "/f/d"]);
    expect(result.current.size).toBe(3 + 4 + 5);
  });

  it("starts empty in another folder", () => {
    const listing = [file("a", 1)];
    const { result, rerender } = renderHook(
      ({ folder }: { folder: string }) => useSelection(folder, listing),
      { initialProps: { folder: "/f" } },
    );
    act(() => result.current.select(listing[0], {}, listing));
    rerender({ folder: "/g" });
    expect(result.current.entries).toEqual([]);
    expect(result.current.paths.size).toBe(0);
  });
});
