import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import { FolderPicker, splitTyped } from "./folder-picker";

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge().install();
});

describe("splitTyped", () => {
  it.each([
    ["/home/an", "/home", "an"],
    ["/home/", "/home", ""],
    ["/ho", "/", "ho"],
    ["/", "/", ""],
    ["home", "", "home"],
  ])("%s is the folder %s and the name %s", (text, folder, prefix) => {
    expect(splitTyped(text)).toEqual({ folder, prefix });
  });
});

describe("FolderPicker", () => {
  it("offers the folders in the folder typed, and a pick goes one level down", async () => {
    const user = userEvent.setup();
    fake.answer("ListSubfolders", (folder: unknown, prefix: unknown) =>
      folder === "/srv" && prefix === "d"
        ? ["/srv/data", "/srv/docs"]
        : folder === "/srv/data"
          ? ["/srv/data/photos"]
          : [],
    );
    render(<FolderPicker onChosen={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Scan Folder…" }));
    const field = screen.getByLabelText("Folder to scan");
    await user.type(field, "/srv/d");
    const list = await screen.findByRole("list", { name: "Folders in /srv" });
    expect(list).toHaveTextContent("datadocs");
    await user.click(screen.getByRole("button", { name: "data" }));
    expect(field).toHaveValue("/srv/data/");
    // Tab takes the one folder offered.
    await screen.findByRole("button", { name: "photos" });
    await user.type(field, "{Tab}");
    expect(field).toHaveValue("/srv/data/photos/");
  });

  it("hands on the folder the backend took, and a refusal changes nothing but says why", async () => {
    const user = userEvent.setup();
    const onChosen = vi.fn();
    fake.answer("ChooseFolder", (path: unknown) =>
      path === "/srv/notes.txt"
        ? Promise.reject("cannot scan /srv/notes.txt: not a folder")
        : "/srv/data",
    );
    render(<FolderPicker onChosen={onChosen} />);
    await user.click(screen.getByRole("button", { name: "Scan Folder…" }));
    await user.type(
      screen.getByLabelText("Folder to scan"),
      "/srv/notes.txt{Enter}",
    );
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Could not scan this folder: cannot scan /srv/notes.txt: not a folder",
    );
    expect(onChosen).not.toHaveBeenCalled();
    expect(screen.getByLabelText("Folder to scan")).toHaveValue(
      "/srv/notes.txt",
    );

    await user.clear(screen.getByLabelText("Folder to scan"));
    await user.type(
      screen.getByLabelText("Folder to scan"),
      "/srv/./data/{Enter}",
    );
    await waitFor(() => expect(onChosen).toHaveBeenCalledWith("/srv/data"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
