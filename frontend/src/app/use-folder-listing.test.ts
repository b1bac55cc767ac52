import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { FolderContents } from "@/lib/types";
import { FakeBridge } from "@/testing/fake-bridge";
import { folder, listing } from "@/testing/fixtures";
import { useFolderListing } from "./use-folder-listing";

const top = listing("/", [
  folder("a", { path: "/a" }),
  folder("b", { path: "/b" }),
]);
const a = listing("/a", []);
const b = listing("/b", []);

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge().hold("GetFolderListing").install();
});

function browse(
  drive: string | null = "/",
  contents: FolderContents | null = top,
) {
  return renderHook(
    (p: { drive: string | null; contents: FolderContents | null }) =>
      useFolderListing(p.drive, null, p.contents),
    { initialProps: { drive, contents } },
  );
}

const place = (r: { current: ReturnType<typeof useFolderListing> }) => ({
  current: r.current.nav.currentPath,
  shown: r.current.shown?.path,
});

describe("the steps between folders", () => {
  it("a step from the table is taken when the folder's listing comes", async () => {
    const { result } = browse();
    act(() => result.current.enterWhenShown("/a"));
    expect(place(result)).toEqual({ current: "/", shown: "/" });
    await fake.release("GetFolderListing", a);
    expect(place(result)).toEqual({ current: "/a", shown: "/a" });
  });

  it("a step whose listing is refused is not taken", async () => {
    const { result } = browse();
    act(() => result.current.enterWhenShown("/a"));
    await fake.refuse("GetFolderListing", "gone");
    expect(place(result)).toEqual({ current: "/", shown: "/" });
  });

  it("another step meanwhile takes the waiting one's place", async () => {
    const { result } = browse();
    act(() => result.current.enterWhenShown("/a"));
    act(() => result.current.enter("/b"));
    expect(result.current.nav.currentPath).toBe("/b");
    await fake.release("GetFolderListing", a);
    await fake.release("GetFolderListing", b);
    expect(place(result)).toEqual({ current: "/b", shown: "/b" });
  });

  it("asks once for a folder whose listing is on its way", () => {
    const { result } = browse();
    act(() => result.current.enterWhenShown("/a"));
    act(() => result.current.enterWhenShown("/a"));
    expect(fake.heldCount("GetFolderListing")).toBe(1);
  });

  it("drops an answer that comes after the drive changed", async () => {
    const { result, rerender } = browse();
    act(() => result.current.enter("/a"));
    rerender({ drive: "/Volumes/USB", contents: null });
    await fake.release("GetFolderListing", a);
    expect(result.current.shown).toBeNull();
  });

  it("live listings of the top folder refresh it only while the user stays there", async () => {
    const { result, rerender } = browse();
    const grown = listing("/", [folder("c", { path: "/c" })]);
    rerender({ drive: "/", contents: grown });
    expect(result.current.shown).toBe(grown);
    act(() => result.current.enter("/a"));
    await fake.release("GetFolderListing", a);
    rerender({ drive: "/", contents: top });
    expect(result.current.shown?.path).toBe("/a");
  });

  it("forgets the scroll offsets of the places ahead when a folder is entered", async () => {
    const { result } = browse();
    act(() => result.current.enter("/a"));
    await fake.release("GetFolderListing", a);
    result.current.scrollMemory.set("0", 100).set("1", 200);
    act(() => result.current.goBack());
    act(() => result.current.enter("/b"));
    expect([...result.current.scrollMemory.keys()]).toEqual(["0"]);
  });
});
