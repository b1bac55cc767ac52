import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ExclusionsPanel } from "./exclusions-panel";

function open() {
  render(
    <ExclusionsPanel
      patterns={["node_modules"]}
      configFile="/home/ana/.config/orvane-brimlow/settings.json"
      onSave={onSave}
      onScanWithout={onScanWithout}
    />,
  );
}
const onSave = vi.fn(async (patterns: string[]) => {
  if (patterns.includes("[oops"))
    throw 'cannot use the pattern "[oops": [ without its ]';
});
const onScanWithout = vi.fn();

describe("ExclusionsPanel", () => {
  it("adds a pattern after the others, and removes one", async () => {
    const user = userEvent.setup();
    open();
    await user.click(screen.getByText("Exclusions"));
    await user.type(
      screen.getByLabelText("Pattern to leave out"),
      "*.tmp{Enter}",
    );
    await waitFor(() =>
      expect(onSave).toHaveBeenLastCalledWith(["node_modules", "*.tmp"]),
    );
    expect(screen.getByLabelText("Pattern to leave out")).toHaveValue("");
    await user.click(
      screen.getByRole("button", { name: "Remove node_modules" }),
    );
    expect(onSave).toHaveBeenLastCalledWith([]);
    expect(
      screen.getByText(
        "Kept in /home/ana/.config/orvane-brimlow/settings.json",
      ),
    ).toBeInTheDocument();
  });

  it("says why a pattern is refused and keeps what was typed", async () => {
    const user = userEvent.setup();
    open();
    await user.click(screen.getByText("Exclusions"));
    await user.type(
      screen.getByLabelText("Pattern to leave out"),
      "[[oops{Enter}",
    );
    expect(await screen.findByRole("alert")).toHaveTextContent(
      'This pattern cannot be used: cannot use the pattern "[oops": [ without its ]',
    );
    expect(screen.getByLabelText("Pattern to leave out")).toHaveValue("[oops");
  });

  it("scans the selected card once without exclusions", async () => {
    const user = userEvent.setup();
    open();
    await user.click(screen.getByText("Exclusions"));
    await user.click(
      screen.getByRole("button", { name: "Scan without exclusions" }),
    );
    expect(onScanWithout).toHaveBeenCalledTimes(1);
  });
});
