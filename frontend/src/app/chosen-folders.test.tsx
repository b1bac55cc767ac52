import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "@/testing/fake-bridge";
import { drive, entry, folder, listing } from "@/testing/fixtures";
import { MainWindow } from "./main-window";

const root = drive({ path: "/", name: "Macintosh HD" });
const projects = listing("/srv/projects", [
  folder("app", { path: "/srv/projects/app", size: 4096 }),
  entry({
    name: "node_modules",
    path: "/srv/projects/node_modules",
    isDir: true,
    excludedBy: "node_modules",
  }),
]);

let fake: FakeBridge;
let kept: string[];
beforeEach(() => {
  kept = ["/srv/projects", "/srv/old"];
  fake = new FakeBridge()
    .answer("GetDrives", [root])
    .answer("GetSettings", () => ({
      exclusions: ["node_modules"],
      recentFolders: kept,
      configFile: "",
    }))
    .answer("IsDriveScanned", (path: unknown) => path === "/srv/projects")
    .answer("ScanFolder", (path: unknown) =>
      path === "/srv/projects" ? projects : null,
    )
    .answer("ChooseFolder", (path: unknown) => {
      kept = [String(path), ...kept.filter((p) => p !== path)];
      return path;
    })
    .answer("ForgetFolder", (path: unknown) => {
      kept = kept.filter((p) => p !== path);
      return null;
    })
    .install();
});

async function start() {
  render(<MainWindow />);
  await fake.emit("update:status", "up-to-date");
  return screen.findByText("Folders");
}

const folderCard = (name: string) =>
  screen
    .getByText(name, { selector: "[data-slot=folder-card] *" })
    .closest<HTMLElement>("[data-slot=folder-card]")!;

describe("chosen folders", () => {
  it("shows the folders kept from before beside the volumes, each with its scan state", async () => {
    await start();
    expect(screen.getByText("Drives")).toBeInTheDocument();
    await waitFor(() =>
      expect(
        within(folderCard("projects")).getByText("Scanned"),
      ).toBeInTheDocument(),
    );
    expect(
      within(folderCard("old")).getByText("Not scanned yet"),
    ).toBeInTheDocument();
  });

  it("browses a folder's card as a volume's, its excluded entry marked with the pattern", async () => {
    const user = userEvent.setup();
    await start();
    await user.click(
      folderCard("projects").querySelector<HTMLElement>(
        "[data-slot=folder-select]",
      )!,
    );
    expect(fake.callsTo("ScanFolder")).toEqual([["/srv/projects"]]);
    const mark = await screen.findByText("Excluded");
    expect(mark).toHaveAttribute(
      "title",
      "Left out by the pattern node_modules: not opened, not counted",
    );
  });

  it("takes a folder chosen in the window or dropped on it, and forgets a removed one", async () => {
    const user = userEvent.setup();
    await start();
    await fake.emit("folder:chosen", "/srv/new");
    await waitFor(() =>
      expect(fake.callsTo("ScanFolder")).toEqual([["/srv/new"]]),
    );
    expect(fake.callsTo("ChooseFolder")).toEqual([["/srv/new"]]);
    await screen.findByText("new", { selector: "[data-slot=folder-card] *" });

    await user.click(
      within(folderCard("old")).getByRole("button", {
        name: "Remove old from the list",
      }),
    );
    await waitFor(() =>
      expect(
        screen.queryByText("old", { selector: "[data-slot=folder-card] *" }),
      ).toBeNull(),
    );
    expect(fake.callsTo("ForgetFolder")).toEqual([["/srv/old"]]);
  });

  it("says why a dropped path that is not a folder is refused, and scans nothing", async () => {
    fake.fail("ChooseFolder", "cannot scan /srv/notes.txt: not a folder");
    await start();
    await fake.emit("folder:chosen", "/srv/notes.txt");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Could not scan this folder: cannot scan /srv/notes.txt: not a folder",
    );
    expect(fake.callsTo("ScanFolder")).toEqual([]);
  });

  it("scans the selected card once without exclusions", async () => {
    const user = userEvent.setup();
    await start();
    await user.click(
      folderCard("projects").querySelector<HTMLElement>(
        "[data-slot=folder-select]",
      )!,
    );
    await user.click(screen.getByText("Exclusions"));
    await user.click(
      screen.getByRole("button", { name: "Scan without exclusions" }),
    );
    expect(fake.callsTo("ScanWithoutExclusions")).toEqual([["/srv/projects"]]);
    expect(fake.callsTo("RescanDrive")).toEqual([]);
  });
});
