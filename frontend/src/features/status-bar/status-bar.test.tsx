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
    const cancel = screen.getByRole("button", { name: "Cancel scan" });
    expect(cancel).toHaveTextContent(/^Cancel$/);
    await user.click(cancel);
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
      screen.getByRole("button", { name: "Anulează scanarea" }),
    ).toBeInTheDocument();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("Scanare...");
  });

  it("says a listing is partial and offers to scan again", async () => {
    const user = userEvent.setup();
    const onScanAgain = vi.fn();
    renderBar({
      contents: { ...top, isPartial: true },
      onScanAgain,
    });
    const bar = screen.getByRole("contentinfo");
    expect(bar).toHaveTextContent("Ready — 18 folders, 4 files, 245 GB");
    expect(bar).toHaveTextContent(
      "Partial results: the scan of this drive did not finish",
    );
    await user.click(screen.getByRole("button", { name: "Scan again" }));
    expect(onScanAgain).toHaveBeenCalledOnce();
  });

  it.each<[string, Partial<StatusBarProps>, boolean]>([
    [
      "counts unreadable folders after the scan of the folder shown",
      { progress: progress({ isComplete: true, unreadableFolders: 1234 }) },
      true,
    ],
    [
      "says nothing of unreadable folders when there are none",
      { progress: progress({ isComplete: true, unreadableFolders: 0 }) },
      false,
    ],
    [
      "says nothing of another volume's unreadable folders",
      {
        progress: progress({
          isComplete: true,
          unreadableFolders: 3,
          drivePath: "/Volumes/USB",
        }),
      },
      false,
    ],
  ])("%s", (_, over, shown) => {
    renderBar({ contents: top, ...over });
    const text = screen.getByRole("contentinfo").textContent ?? "";
    expect(text.includes("Folders that could not be read: 1,234")).toBe(shown);
    expect(text.includes("could not be read")).toBe(shown);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("speaks Romanian about partial trees and unreadable folders", async () => {
    await i18n.changeLanguage("ro");
    renderBar({
      contents: { ...top, isPartial: true },
      progress: progress({ isComplete: true, unreadableFolders: 2 }),
      onScanAgain: vi.fn(),
    });
    const bar = screen.getByRole("contentinfo");
    expect(bar).toHaveTextContent("Rezultate parțiale");
    expect(bar).toHaveTextContent("Dosare care nu au putut fi citite: 2");
    expect(
      screen.getByRole("button", { name: "Scanează din nou" }),
    ).toBeInTheDocument();
    await i18n.changeLanguage("en");
  });
});
