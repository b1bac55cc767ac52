import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import { useSubfolderSuggestions } from "./folder-picker";

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge().hold("ListSubfolders").install();
});

const render = (text: string, open = true) =>
  renderHook(
    (p: { text: string; open: boolean }) =>
      useSubfolderSuggestions(p.text, p.open),
    { initialProps: { text, open } },
  );

describe("useSubfolderSuggestions", () => {
  it("asks for the folder typed and the name begun in it", () => {
    render("/home/an");
    expect(fake.callsTo("ListSubfolders")).toEqual([["/home", "an"]]);
  });

  it.each([
    ["a path that is not absolute", "home/an", true],
    ["a closed field", "/home/an", false],
  ])("asks nothing for %s", (_, text, open) => {
    const { result } = render(text, open);
    expect(fake.callsTo("ListSubfolders")).toEqual([]);
    expect(result.current).toEqual([]);
  });

  it("takes only the answer for the latest text, in whatever order they come", async () => {
    const view = render("/home/a");
    view.rerender({ text: "/home/an", open: true });
    expect(fake.heldCount("ListSubfolders")).toBe(2);
    // The answer for the older text comes first, then the latest one's; then a late one again.
    await fake.release("ListSubfolders", ["/home/alice", "/home/anna"]);
    expect(view.result.current).toEqual([]);
    await fake.release("ListSubfolders", ["/home/anna"]);
    expect(view.result.current).toEqual(["/home/anna"]);
  });

  it("a refused answer for the latest text leaves no suggestions", async () => {
    const view = render("/home/an");
    await fake.refuse("ListSubfolders", "denied");
    expect(view.result.current).toEqual([]);
  });
});
