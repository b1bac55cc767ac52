import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ImportedScan } from "@/lib/types";
import { UploadScan } from "./upload-scan";

const scan: ImportedScan = {
  path: "/srv/far",
  imported: true,
  scanTime: 1700000000,
  progname: "ncdu",
  progver: "1.18",
  entries: 4,
  size: 12288,
  diskActions: false,
};

function answer(status: number, body: unknown) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

async function pick(...files: File[]) {
  const input = document.querySelector<HTMLInputElement>(
    "[data-slot=upload-scan-input]",
  )!;
  await userEvent.upload(input, files);
}

describe("UploadScan", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("sends each picked file to the upload endpoint and hands on the imported scan", async () => {
    const fetch = vi.fn(async () => answer(200, { result: scan }));
    vi.stubGlobal("fetch", fetch);
    const onImported = vi.fn();
    render(<UploadScan onImported={onImported} />);
    expect(
      screen.getByRole("button", { name: "Open scan file…" }),
    ).toBeEnabled();

    const file = new File(["[1,1,{}]"], "café scan.json");
    await pick(file);
    await waitFor(() => expect(onImported).toHaveBeenCalledWith(scan));
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("/upload?name=caf%C3%A9%20scan.json");
    expect(init.method).toBe("POST");
    expect(init.body).toBe(file);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    [
      "the backend's error",
      answer(200, { error: "broken.json: unexpected end of file at byte 6" }),
      "Could not open broken.json: unexpected end of file at byte 6",
    ],
    [
      "a file over the cap",
      new Response("content too large\n", { status: 413 }),
      "broken.json is larger than the 2 GiB a scan file may be",
    ],
  ])("shows %s and imports nothing", async (_what, response, text) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => response),
    );
    const onImported = vi.fn();
    render(<UploadScan onImported={onImported} />);
    await pick(new File(["[1,1,{"], "broken.json"));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(onImported).not.toHaveBeenCalled();
    expect(
      screen.getByRole("button", { name: "Open scan file…" }),
    ).toBeEnabled();
  });
});
