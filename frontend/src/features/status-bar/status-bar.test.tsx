import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { i18n } from "@/lib/i18n";
import { listing, folder, entry, progress } from "@/testing/fixtures";
import { StatusBar, type StatusBarProps } from "./status-bar";

const top = listing(
  "/",
  [
    ...Array.from({ length: 18 }, (_, i) => folder(`d${i}`)),
    ...Array.from({ length: 4 }, (_, i) => entry({ name: `f${i}` })),
  ],
  { totalSize: 245 * 1024 ** 3 },
);

function renderBar(over: Partial<StatusBarProps> = {}) {
  const props: StatusBarProps = {
    scanning: false,
    progress: null,
    contents: null,
    onCancelScan: vi.fn(),
    appVersion: "1.8.0",
    ...over,
  };
  render(<StatusBar {...props} />);
  return props;
}

describe("StatusBar", () => {
  it("shows the scanning line with a cancel button and the version", async () => {
    const user = userEvent.setup();
    const { onCancelScan } = renderBar({
      scanning: true,
      progress: progress(),
      contents: top,
    });
    const bar = screen.getByRole("contentinfo");
    expect(bar).toHaveTextContent("Scanning... 12,345 items | 4.2 GB | 1:07");
    expect(bar).toHaveTextContent("v1.8.0");
    expect(bar.querySelector("[data-slot=spinner]")).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancelScan).toHaveBeenCalledOnce();
  });

  it.each<[string, Partial<StatusBarProps>, string]>([
    [
      "ready after a scan",
      { contents: top },
      "Ready — 18 folders, 4 files, 245 GB",
    ],
    [
      "ready while scanning without progress yet",
      { scanning: true, contents: top },
      "Ready — 18 folders, 4 files, 245 GB",
    ],
    ["select without a listing", {}, "Select a drive to begin"],
    [
      "select at a first scan's start",
      { scanning: true },
      "Select a drive to begin",
    ],
    [
      "ready with progress but not scanning",
      { progress: progress({ isComplete: true }), contents: top },
      "Ready — 18 folders, 4 files, 245 GB",
    ],
  ])("is %s", (_, over, text) => {
    renderBar(over);
    expect(screen.getByRole("contentinfo")).toHaveTextContent(text);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("draws no version label while the version is unknown", () => {
    renderBar({ appVersion: "" });
    expect(screen.getByRole("contentinfo").textContent).toBe(
      "Select a drive to begin",
    );
  });

  it("speaks Romanian", async () => {
    await i18n.changeLanguage("ro");
    renderBar({ scanning: true, progress: progress() });
    expect(
      screen.getByRole("button", { name: "Anulează" }),
    ).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("Scanare...");
  });
});
