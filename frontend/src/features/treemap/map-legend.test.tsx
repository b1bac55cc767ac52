import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { GROWTH_COLOURS } from "@/lib/changes";
import type { TreemapAnswer } from "@/lib/types";
import { FakeBridge } from "@/testing/fake-bridge";
import { TreemapView } from "./treemap-view";

const noActions = {
  navigate: () => {},
  openFile: () => {},
  reveal: () => {},
  copyPath: () => {},
  trash: () => {},
};

const answer = (over: Partial<TreemapAnswer> = {}): TreemapAnswer => ({
  path: "/data",
  size: 3000,
  kinds: {
    image: 2000,
    video: 0,
    audio: 0,
    archive: 1000,
    document: 0,
    code: 0,
    application: 0,
    system: 0,
    other: 0,
  },
  tiles: [
    [-1, "data", 3000, 9, 0, 0],
    [0, "photo.jpg", 2000, 0, 0, 0],
    [0, "old.zip", 1000, 3, 0, 0],
  ],
  ...over,
});

describe("the map's colours", () => {
  it("offers growth beside the legend while compared, from the keyboard too", async () => {
    const user = userEvent.setup();
    new FakeBridge()
      .answer("GetTreemap", answer({ changes: [500, 700, -200] }))
      .install();
    render(
      <TreemapView
        path="/data"
        scanning={false}
        actions={noActions}
        onBack={() => {}}
      />,
    );
    const legend = await screen.findByRole("list", { name: "Map" });
    expect(await within(legend).findByText("Images")).toBeInTheDocument();
    const byGrowth = within(legend).getByRole("button", { name: "By growth" });
    byGrowth.focus();
    await user.keyboard("{Enter}");
    expect(byGrowth).toHaveAttribute("aria-pressed", "true");
    expect(within(legend).queryByText("Images")).toBeNull();
    const steps = legend.querySelectorAll("[data-slot=growth-step]");
    expect([...steps].map((s) => s.textContent)).toEqual([
      "Shrank a lot",
      "Shrank",
      "Unchanged",
      "Grew",
      "Grew a lot",
    ]);
    expect(
      (steps[4].firstElementChild as HTMLElement).style.background,
    ).not.toBe("");
    expect(GROWTH_COLOURS).toHaveLength(steps.length);
    await user.click(within(legend).getByRole("button", { name: "By kind" }));
    expect(within(legend).getByText("Images")).toBeInTheDocument();
  });

  it("offers no switch when nothing is compared", async () => {
    new FakeBridge().answer("GetTreemap", answer()).install();
    render(
      <TreemapView
        path="/data"
        scanning={false}
        actions={noActions}
        onBack={() => {}}
      />,
    );
    const legend = await screen.findByRole("list", { name: "Map" });
    expect(await within(legend).findByText("Images")).toBeInTheDocument();
    expect(within(legend).queryByRole("group", { name: "Colours" })).toBeNull();
  });
});
