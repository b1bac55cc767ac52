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
      "a file cut short, in the user's words",
      answer(200, { error: "broken.json: unexpected end of file at byte 6" }),
      "broken.json is not a whole scan file: it ends too early (unexpected end of file at byte 6)",
    ],
    [
      "a file that is no scan at all, in the user's words",
      answer(200, { error: "broken.json: unexpected character at byte 0" }),
      "broken.json is not a scan file: it is not in ncdu's JSON export format (unexpected character at byte 0)",
    ],
    [
      "a JSON file that is not an export",
      answer(200, {
        error: "broken.json: not an export file: expected '[' at byte 0",
      }),
      "broken.json is not a scan file: it is not in ncdu's JSON export format (not an export file: expected '[' at byte 0)",
    ],
    [
      "an error that is not about the file's content",
      answer(200, { error: "broken.json: write failed: no space left" }),
      "Could not open broken.json: write failed: no space left",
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

  it("drops its error once another card is chosen", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () =>
        answer(200, { error: "x.json: unexpected character at byte 0" }),
      ),
    );
    const { rerender } = render(
      <UploadScan onImported={() => {}} selected="/" />,
    );
    await pick(new File(["nope"], "x.json"));
    await screen.findByRole("alert");
    rerender(<UploadScan onImported={() => {}} selected="/" />);
    expect(screen.getByRole("alert")).toBeInTheDocument();
    rerender(<UploadScan onImported={() => {}} selected="/mnt/data" />);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
