import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { drive } from "@/testing/fixtures";
import { formatDate } from "@/lib/format";
import { i18n } from "@/lib/i18n";
import type { DriveInfo, ImportedScan } from "@/lib/types";
import { DriveList, type DriveListProps } from "./drive-list";

function renderList(
  drives: DriveInfo[],
  over:
    | Pick<DriveListProps, "selectedDrive" | "scanningDrive" | "partialDrives">
    | object = {},
) {
  const onSelectDrive = vi.fn();
  const onRescan = vi.fn();
  render(
    <DriveList
      drives={drives}
      selectedDrive={null}
      scanningDrive={null}
      onSelectDrive={onSelectDrive}
      onRescan={onRescan}
      {...over}
    />,
  );
  return { onSelectDrive, onRescan };
}

const cardOf = (name: string) =>
  screen.getByText(name).closest<HTMLElement>("[data-slot=drive-card]")!;
const barOf = (name: string) =>
  within(cardOf(name)).getByRole("progressbar", { hidden: true })
    .firstElementChild!;
const selectOf = (name: string) =>
  cardOf(name).querySelector<HTMLElement>("[data-slot=drive-select]")!;
const rescanOf = (name: string) =>
  within(cardOf(name)).getByRole("button", { name: `Rescan ${name}` });

describe("DriveList", () => {
  it("shows two pulsing placeholders and no heading while the list is empty", () => {
    renderList([]);
    const boxes = document.querySelectorAll("[data-slot=drive-placeholder]");
    expect(boxes).toHaveLength(2);
    boxes.forEach((b) => expect(b).toHaveClass("animate-pulse"));
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("puts local volumes first and network volumes under their own heading", () => {
    renderList([
      drive({ path: "/Volumes/NAS", name: "NAS", isNetwork: true }),
      drive({ path: "/", name: "Macintosh HD" }),
      drive({ path: "/Volumes/USB", name: "USB" }),
    ]);
    const order = screen
      .getAllByText(/^(Drives|Network Drives|NAS|Macintosh HD|USB)$/)
      .map((el) => el.textContent);
    expect(order).toEqual([
      "Drives",
      "Macintosh HD",
      "USB",
      "Network Drives",
      "NAS",
    ]);
  });

  it("shows the Drives heading with no card under it when every volume is a network one", () => {
    renderList([drive({ path: "/Volumes/NAS", name: "NAS", isNetwork: true })]);
    const headings = screen.getAllByRole("heading").map((h) => h.textContent);
    expect(headings).toEqual(["Drives", "Network Drives"]);
  });

  it("sums a card up in its last line", () => {
    renderList([drive()]);
    const card = cardOf("Macintosh HD");
    expect(card).toHaveTextContent("45.3% of 500 GB · apfs");
    expect(card).toHaveTextContent("227 GB used");
    expect(card).toHaveTextContent("274 GB free");
  });

  it.each([
    [80.1, "bg-red-500"],
    [80, "bg-yellow-500"],
    [60.1, "bg-yellow-500"],
    [60, "bg-green-500"],
  ])("colours a use of %d%% with %s", (usedPercent, colour) => {
    renderList([drive({ usedPercent })]);
    expect(barOf("Macintosh HD")).toHaveClass(colour);
  });

  it("marks scanned volumes and the selected card", () => {
    renderList(
      [drive({ isScanned: true }), drive({ path: "/Volumes/B", name: "B" })],
      { selectedDrive: "/" },
    );
    expect(
      cardOf("Macintosh HD").querySelector("[data-icon=circle-check-big]"),
    ).not.toBeNull();
    expect(
      cardOf("B").querySelector("[data-icon=circle-check-big]"),
    ).toBeNull();
    expect(cardOf("Macintosh HD")).toHaveAttribute("data-state", "selected");
    expect(cardOf("B")).not.toHaveAttribute("data-state");
  });

  it("selects on a card click and rescans on the button alone", async () => {
    const user = userEvent.setup();
    const { onSelectDrive, onRescan } = renderList([drive()]);
    await user.click(screen.getByText("Macintosh HD"));
    expect(onSelectDrive).toHaveBeenCalledWith("/");
    onSelectDrive.mockClear();
    await user.click(rescanOf("Macintosh HD"));
    expect(onRescan).toHaveBeenCalledWith("/");
    expect(onSelectDrive).not.toHaveBeenCalled();
  });

  it("selects from the keyboard", async () => {
    const user = userEvent.setup();
    const { onSelectDrive } = renderList([drive()]);
    await user.tab();
    expect(selectOf("Macintosh HD")).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(onSelectDrive).toHaveBeenCalledWith("/");
  });

  it("makes each card a button, the selected one marked current, with the rescan button beside it", () => {
    renderList(
      [drive({ isScanned: true }), drive({ path: "/Volumes/B", name: "B" })],
      { selectedDrive: "/" },
    );
    // Named by all it shows, the scan state included.
    const card = screen.getByRole("button", {
      name: /^Macintosh HD \/ ?Scanned ?227 GB used 274 GB free ?45\.3% of 500 GB · apfs$/,
    });
    expect(card).toHaveAttribute("aria-current", "true");
    const other = screen.getByRole("button", { name: /^B \/Volumes\/B / });
    expect(other).not.toHaveAttribute("aria-current");
    // No control inside another: the rescan button is the card's sibling.
    expect(card.querySelector("button")).toBeNull();
    expect(rescanOf("Macintosh HD").closest("button")).toBe(
      rescanOf("Macintosh HD"),
    );
    expect(rescanOf("Macintosh HD").parentElement).toBe(card.parentElement);
    expect(within(card).queryByRole("progressbar")).toBeNull();
  });

  it("moves between cards with Up and Down, across the groups, and not past the ends", async () => {
    const user = userEvent.setup();
    renderList(
      [drive({ path: "/Volumes/NAS", name: "NAS", isNetwork: true }), drive()],
      {
        importedScans: [
          {
            path: "/srv/data",
            imported: true,
            scanTime: 0,
            progname: "ncdu",
            progver: "1.18",
            entries: 1,
            size: 1,
            diskActions: false,
          },
        ],
      },
    );
    selectOf("Macintosh HD").focus();
    await user.keyboard("{ArrowUp}");
    expect(selectOf("Macintosh HD")).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(selectOf("NAS")).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(
      screen.getByText("/srv/data").closest("[data-slot=imported-scan-card]"),
    ).toHaveFocus();
    await user.keyboard("{ArrowDown}{Home}");
    expect(selectOf("Macintosh HD")).toHaveFocus();
    // The rescan buttons are no stops of the arrows: Tab reaches them.
    await user.tab();
    expect(rescanOf("Macintosh HD")).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(rescanOf("Macintosh HD")).toHaveFocus();
  });

  it("disables and spins only the rescan button of the volume being scanned", () => {
    renderList([drive(), drive({ path: "/Volumes/B", name: "B" })], {
      scanningDrive: "/",
    });
    const busy = rescanOf("Macintosh HD");
    const idle = rescanOf("B");
    expect(busy).toBeDisabled();
    // No pointer input: a click there reaches the card and selects it.
    expect(busy).toHaveClass("disabled:pointer-events-none");
    expect(busy.querySelector("[data-icon=refresh-cw]")).toHaveClass(
      "animate-spin",
    );
    expect(idle).toBeEnabled();
    expect(idle.querySelector("[data-icon=refresh-cw]")).not.toHaveClass(
      "animate-spin",
    );
  });

  it("says which scanned volumes hold only a partial tree", () => {
    renderList(
      [
        drive({ isScanned: true }),
        drive({ path: "/Volumes/USB", name: "USB", isScanned: true }),
      ],
      { partialDrives: new Set(["/Volumes/USB"]) },
    );
    const partial = cardOf("USB");
    expect(partial).toHaveTextContent("Partial scan");
    expect(
      within(partial).getByRole("img", { name: "Partial scan" }),
    ).toBeInTheDocument();
    expect(partial.querySelector("[data-icon=circle-check-big]")).toBeNull();
    const whole = cardOf("Macintosh HD");
    expect(whole).not.toHaveTextContent("Partial scan");
    expect(whole.querySelector("[data-icon=circle-check-big]")).not.toBeNull();
  });

  describe("imported scans", () => {
    const scan = (over: Partial<ImportedScan> = {}): ImportedScan => ({
      path: "/srv/data",
      imported: true,
      scanTime: 1700000000,
      progname: "ncdu",
      progver: "1.18",
      entries: 1234,
      size: 1536,
      diskActions: false,
      ...over,
    });
    const importedCard = (path: string) =>
      screen
        .getByText(path)
        .closest<HTMLElement>("[data-slot=imported-scan-card]")!;

    it("shows each as a card of its own with its path, the badge and the date, after the volumes", () => {
      renderList([drive({ path: "/", name: "Root" })], {
        importedScans: [
          scan(),
          scan({ path: "/home", scanTime: 0, diskActions: true }),
        ],
      });
      const headings = screen.getAllByRole("heading").map((h) => h.textContent);
      expect(headings).toEqual(["Drives", "Imported scans"]);
      const card = importedCard("/srv/data");
      expect(within(card).getByText("Imported")).toBeInTheDocument();
      expect(within(card).getByText(/^Scanned .*2023/)).toBeInTheDocument();
      expect(
        within(card).getByText("1.5 KB · 1,234 items"),
      ).toBeInTheDocument();
      expect(
        card.querySelector("[data-slot=imported-not-here]"),
      ).not.toBeNull();
      const other = importedCard("/home");
      expect(
        within(other).getByText("Date of scan unknown"),
      ).toBeInTheDocument();
      expect(other.querySelector("[data-slot=imported-not-here]")).toBeNull();
    });

    it.each([
      ["en", "Scanned", "Imported scans"],
      ["ro", "Scanată", "Scanări importate"],
    ])(
      "shows two exports of one folder as two cards, each with its own date (%s), and selects by key",
      async (language, scanned, title) => {
        await i18n.changeLanguage(language);
        try {
          const older = scan({ id: "import-1", scanTime: 1700000000 });
          const newer = scan({ id: "import-2", scanTime: 1702600000 });
          const onSelectImported = vi.fn();
          renderList([], {
            importedScans: [older, newer],
            selectedDrive: "/srv/data",
            selectedImport: "import-2",
            onSelectImported,
          });
          expect(
            screen.getByRole("heading", { name: title }),
          ).toBeInTheDocument();
          const cards = screen
            .getAllByText("/srv/data")
            .map((p) =>
              p.closest<HTMLElement>("[data-slot=imported-scan-card]")!,
            );
          expect(cards).toHaveLength(2);
          const dates = cards.map(
            (c) => c.querySelector("[data-slot=imported-date]")!.textContent,
          );
          expect(dates).toEqual(
            [1700000000, 1702600000].map(
              (t) =>
                `${scanned} ${formatDate(new Date(t * 1000).toISOString(), language)}`,
            ),
          );
          expect(cards.map((c) => c.getAttribute("aria-current"))).toEqual([
            null,
            "true",
          ]);
          await userEvent.setup().click(cards[0]);
          expect(onSelectImported).toHaveBeenCalledWith(older);
        } finally {
          await i18n.changeLanguage("en");
        }
      },
    );

    it("selects an imported scan by click and by keyboard, and marks the selected one", async () => {
      const { onSelectDrive } = renderList([], {
        importedScans: [scan()],
        selectedDrive: "/srv/data",
      });
      const card = importedCard("/srv/data");
      expect(card).toHaveAttribute("data-state", "selected");
      await userEvent.click(card);
      card.focus();
      await userEvent.keyboard("{Enter}");
      expect(onSelectDrive.mock.calls).toEqual([["/srv/data"], ["/srv/data"]]);
      // No placeholders when the only cards are imported ones.
      expect(
        document.querySelector("[data-slot=drive-placeholder]"),
      ).toBeNull();
    });
  });
});
