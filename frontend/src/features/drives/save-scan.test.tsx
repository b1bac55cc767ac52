import { render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import { SaveScan } from "./save-scan";

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge()
    .answer("OffersDownloads", true)
    .answer("CanSaveScan", (path: unknown) => path === "/srv/data")
    .install();
});

describe("SaveScan", () => {
  it("offers the selected card's export as a download only when it has one to save", async () => {
    const { rerender } = render(<SaveScan selected={null} scansEnded={0} />);
    await waitFor(() =>
      expect(fake.callsTo("OffersDownloads")).toHaveLength(1),
    );
    expect(screen.queryByRole("link")).toBeNull();

    rerender(<SaveScan selected="/srv/data" scansEnded={0} />);
    const link = await screen.findByRole("link", { name: "Save scan…" });
    expect(link).toHaveAttribute("href", "/download?root=%2Fsrv%2Fdata");
    expect(link).toHaveAttribute("download");

    rerender(<SaveScan selected="/srv/running" scansEnded={0} />);
    await waitFor(() => expect(screen.queryByRole("link")).toBeNull());
    // A scan that ends is asked about again.
    fake.answer("CanSaveScan", true);
    rerender(<SaveScan selected="/srv/running" scansEnded={1} />);
    await screen.findByRole("link", { name: "Save scan…" });
  });

  it("shows nothing in the window, which saves through its menu", async () => {
    fake.answer("OffersDownloads", false);
    render(<SaveScan selected="/srv/data" scansEnded={0} />);
    await waitFor(() =>
      expect(fake.callsTo("OffersDownloads")).toHaveLength(1),
    );
    expect(screen.queryByRole("link")).toBeNull();
    expect(fake.callsTo("CanSaveScan")).toEqual([]);
  });
});
