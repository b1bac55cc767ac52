import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { useViewMode, ViewSwitch } from "./view-switch";

function Harness() {
  const [mode, setMode] = useViewMode();
  return (
    <>
      <ViewSwitch mode={mode} onChange={setMode} />
      <output>{mode}</output>
    </>
  );
}

describe("the view switch", () => {
  beforeEach(() => sessionStorage.clear());

  it("starts on the table and keeps the choice for the session", async () => {
    const first = render(<Harness />);
    expect(screen.getByRole("status")).toHaveTextContent("table");
    expect(screen.getByRole("button", { name: "Table" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    await userEvent.click(screen.getByRole("button", { name: "Map" }));
    expect(screen.getByRole("status")).toHaveTextContent("map");
    expect(screen.getByRole("button", { name: "Map" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    first.unmount();

    // A new drawing in the same session (a reload) comes back on the map.
    render(<Harness />);
    expect(screen.getByRole("status")).toHaveTextContent("map");
  });
});
