import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { PlatformContext } from "@/components/platform";
import { useFolderNavigation } from "./use-folder-navigation";

function setup(drive: string | null = "/", platform = "darwin") {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <PlatformContext value={platform}>{children}</PlatformContext>
  );
  return renderHook(({ drive }) => useFolderNavigation(drive), {
    initialProps: { drive },
    wrapper,
  });
}

describe("useFolderNavigation", () => {
  it("starts with no place and no history", () => {
    const { result } = setup();
    expect(result.current.currentPath).toBeNull();
    expect(result.current.canGoBack).toBe(false);
    expect(result.current.canGoForward).toBe(false);
    expect(result.current.breadcrumbs).toEqual([]);
  });

  it("disables both steps right after a reset", () => {
    const { result } = setup();
    act(() => result.current.resetNavigation("/"));
    expect(result.current.currentPath).toBe("/");
    expect(result.current.canGoBack).toBe(false);
    expect(result.current.canGoForward).toBe(false);
  });

  it("drops the forward entries when navigating after going back", () => {
    const { result } = setup();
    act(() => result.current.resetNavigation("/"));
    act(() => result.current.navigateTo("/a"));
    act(() => result.current.navigateTo("/a/b"));
    act(() => result.current.navigateTo("/a/b/c"));
    act(() => result.current.goBack());
    act(() => result.current.goBack());
    expect(result.current.currentPath).toBe("/a");
    expect(result.current.canGoForward).toBe(true);
    act(() => result.current.goForward());
    expect(result.current.currentPath).toBe("/a/b");
    act(() => result.current.goBack());
    act(() => result.current.navigateTo("/x"));
    expect(result.current.currentPath).toBe("/x");
    expect(result.current.canGoForward).toBe(false);
    act(() => result.current.goBack());
    act(() => result.current.goBack());
    expect(result.current.currentPath).toBe("/");
    expect(result.current.canGoBack).toBe(false);
    act(() => result.current.goBack()); // nothing further back
    expect(result.current.currentPath).toBe("/");
  });

  it("records the folder already shown a second time", () => {
    const { result } = setup();
    act(() => result.current.resetNavigation("/"));
    act(() => result.current.navigateTo("/"));
    expect(result.current.canGoBack).toBe(true);
  });

  it.each([
    ["darwin", "Macintosh HD"],
    ["linux", "Computer"],
  ])("names the root volume's first crumb for %s", (platform, name) => {
    const { result } = setup("/", platform);
    act(() => result.current.resetNavigation("/Users"));
    expect(result.current.breadcrumbs.map((c) => c.label)).toEqual([
      name,
      "Users",
    ]);
  });

  it("starts over when the drive changes", () => {
    const { result, rerender } = setup("/");
    act(() => result.current.resetNavigation("/"));
    act(() => result.current.navigateTo("/a"));
    rerender({ drive: "/Volumes/B" });
    expect(result.current.currentPath).toBeNull();
    expect(result.current.breadcrumbs).toEqual([]);
    expect(result.current.canGoBack).toBe(false);
  });
});
