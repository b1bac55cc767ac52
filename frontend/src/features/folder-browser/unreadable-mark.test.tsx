import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18n } from "@/lib/i18n";
import { entry, folder } from "@/testing/fixtures";
import { UnreadableMark } from "./unreadable-mark";

describe("UnreadableMark", () => {
  it("marks a folder that could not be read, with a tooltip", () => {
    render(
      <UnreadableMark entry={folder("private", { isUnreadable: true })} />,
    );
    const mark = screen.getByRole("img", { name: "could not be read" });
    expect(mark).toHaveAttribute("title", "could not be read");
    expect(mark.querySelector("[data-icon=folder-x]")).not.toBeNull();
  });

  it.each([
    ["a readable folder", folder("open")],
    ["a readable folder from an older backend", folder("old")],
    ["a file", entry({ name: "f" })],
  ])("draws nothing for %s", (_, e) => {
    const { container } = render(
      <UnreadableMark
        entry={{ ...e, isUnreadable: e.name === "open" ? false : undefined }}
      />,
    );
    expect(container).toBeEmptyDOMElement();
  });

  it("speaks Romanian", async () => {
    await i18n.changeLanguage("ro");
    render(<UnreadableMark entry={folder("x", { isUnreadable: true })} />);
    expect(
      screen.getByRole("img", { name: "nu a putut fi citit" }),
    ).toBeInTheDocument();
  });
});
