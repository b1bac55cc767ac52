import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { PlatformContext } from "@/components/platform";
import { FolderView } from "./folder-view";
import type { FolderContents, FolderEntry, LargestAnswer } from "@/lib/types";
import { FakeBridge } from "@/testing/fake-bridge";
import { entry, folder, listing } from "@/testing/fixtures";

const docs = folder("docs", { path: "/docs", size: 3000 });
const top = listing("/", [docs]);
const report = entry({
  name: "report.pdf",
  path: "/docs/report.pdf",
  size: 2000,
  pctParent: 40,
});
const docsListing = listing("/docs", [report]);
const byPath: Record<string, FolderContents> = {
  "/": top,
  "/docs": docsListing,
};
const largest: LargestAnswer = {
  path: "/",
  volumeSize: 5000,
  files: [report],
  folders: [{ ...docs, size: 2000, itemCount: 1 }],
};

let fake: FakeBridge;
beforeEach(() => {
  fake = new FakeBridge()
    .answer("GetFolderListing", (p: unknown) => byPath[p as string] ?? null)
    .answer("FindByName", (_p: unknown, _t: unknown, q: unknown) => ({
      query: q,
      total: 0,
      shown: 0,
    }))
    .answer("GetLargest", largest)
    .answer("GetSpaceByKind", {
      path: "/",
      size: 2000,
      files: 1,
      kinds: [
        { kind: "document", size: 2000, count: 1 },
        { kind: "image", size: 0, count: 0 },
      ],
      extensions: [{ extension: "pdf", size: 2000, count: 1 }],
    })
    .install();
});

function renderView() {
  return render(
    <PlatformContext value="darwin">
      <FolderView drivePath="/" initialContents={top} scanning={false} />
    </PlatformContext>,
  );
}

const table = () =>
  document.querySelector<HTMLElement>('[data-slot="folder-table"]');

/** The folder table shows `name`'s row selected, as the keyboard's place, with the focus. */
async function expectArrivedAt(name: string) {
  await waitFor(() => {
    const row = screen.getByRole("row", { name: new RegExp(`^${name}`) });
    expect(row).toHaveAttribute("aria-selected", "true");
    expect(table()).toHaveAttribute("aria-activedescendant", row.id);
    expect(table()).toHaveFocus();
  }, slow);
  // Only that row.
  expect(
    document.querySelectorAll(
      '[data-slot="folder-table"] [aria-selected="true"]',
    ),
  ).toHaveLength(1);
}

/** Types `text` in the search field and answers with `rows`, all of them at once. */
async function searchFor(
  user: ReturnType<typeof userEvent.setup>,
  text: string,
  rows: FolderEntry[],
) {
  await user.click(screen.getByRole("searchbox", { name: "Search names" }));
  await user.paste(text);
  await waitFor(() => expect(fake.callsTo("FindByName")).toHaveLength(1), slow);
  const query = fake.callsTo("FindByName")[0][2] as number;
  await fake.emit("find:results", {
    query,
    rows,
    total: rows.length,
    done: true,
  });
  await waitFor(() => expect(resultRows()).toHaveLength(rows.length));
}

const slow = { timeout: 5000 };
const resultRows = () =>
  document.querySelectorAll('[data-slot="find-results"] tbody tr');

// The machine these run on may be busy: the steps wait for the page, never for a set time.
const SLOW_TEST = 30_000;

describe("finding", () => {
  it(
    "Ctrl+F focuses the search; only the latest search's rows show; Escape returns",
    async () => {
      const user = userEvent.setup();
      renderView();
      await user.keyboard("{Control>}f{/Control}");
      const box = screen.getByRole("searchbox", { name: "Search names" });
      expect(box).toHaveFocus();
      await user.paste("rep"); // at once: typing speed is the machine's
      await waitFor(
        () => expect(fake.callsTo("FindByName")).toHaveLength(1),
        slow,
      );
      const [path, text, query] = fake.callsTo("FindByName")[0] as [
        string,
        string,
        number,
      ];
      expect([path, text]).toEqual(["/", "rep"]);

      // Rows of an older search that was cancelled never show.
      await fake.emit("find:results", {
        query: query - 1,
        rows: [docs],
        total: 1,
        done: true,
      });
      expect(resultRows()).toHaveLength(0);
      await fake.emit("find:results", {
        query,
        rows: [report],
        total: 1,
        done: false,
      });
      await fake.emit("find:results", {
        query,
        rows: [],
        total: 1,
        done: true,
      });
      expect(resultRows()).toHaveLength(1);
      expect(screen.getByText("1 matches")).toBeInTheDocument();
      expect(screen.getByText("/docs")).toBeInTheDocument();

      await user.keyboard("{Escape}");
      expect(resultRows()).toHaveLength(0);
      expect(box).toHaveValue("");
      expect(screen.getByText("docs")).toBeInTheDocument();

      // From the found rows, Escape leaves the focus on the folder's table.
      await user.click(screen.getByRole("button", { name: "Largest" }));
      await waitFor(() => expect(resultRows()).toHaveLength(1));
      await user.click(resultRows()[0]);
      await user.keyboard("{Escape}");
      expect(resultRows()).toHaveLength(0);
      await waitFor(() => expect(table()).toHaveFocus());
    },
    SLOW_TEST,
  );

  it(
    "shows a result in its folder from the largest files",
    async () => {
      const user = userEvent.setup();
      renderView();
      await user.click(screen.getByRole("button", { name: "Largest" }));
      await waitFor(() => expect(resultRows()).toHaveLength(1));
      expect(fake.callsTo("GetLargest")).toEqual([["/", "", false]]);
      await user.click(screen.getByRole("button", { name: "Show in folder" }));
      await waitFor(() =>
        expect(fake.callsTo("GetFolderListing")).toContainEqual(["/docs"]),
      );
      await expectArrivedAt("report.pdf");
      expect(resultRows()).toHaveLength(0);
    },
    SLOW_TEST,
  );

  it(
    "shows a result in the folder on screen, from the map too, in the table",
    async () => {
      window.sessionStorage.setItem("orvane.folderView", "map");
      const user = userEvent.setup();
      try {
        renderView();
        await searchFor(user, "doc", [docs]);
        await user.click(
          screen.getByRole("button", { name: "Show in folder" }),
        );
        await expectArrivedAt("docs");
        expect(resultRows()).toHaveLength(0);
        // The keyboard carries on from the entry: Enter opens it.
        await user.keyboard("{Enter}");
        await waitFor(() =>
          expect(fake.callsTo("GetFolderListing")).toContainEqual(["/docs"]),
        );
      } finally {
        window.sessionStorage.clear();
      }
    },
    SLOW_TEST,
  );

  it(
    "moves a found entry to the Trash: it leaves the results; a refusal is said",
    async () => {
      const user = userEvent.setup();
      renderView();
      await searchFor(user, "o", [docs, report]);
      expect(screen.getByText("2 matches")).toBeInTheDocument();

      const trash = async (name: string) => {
        await user.pointer({
          keys: "[MouseRight]",
          target: screen.getByRole("row", { name: new RegExp(`^${name}`) }),
        });
        await user.click(
          await screen.findByRole("menuitem", { name: "Move to Trash" }),
        );
        await user.click(
          await screen.findByRole("button", { name: "Move to Trash" }),
        );
      };

      fake.fail("MoveToTrash", "Finder refused");
      await trash("report.pdf");
      expect(
        await screen.findByText(
          "Could not move report.pdf to the Trash: Finder refused",
        ),
      ).toBeInTheDocument();
      expect(resultRows()).toHaveLength(2);

      // A folder goes with everything found inside it.
      fake.answer("MoveToTrash", null);
      await trash("docs");
      await waitFor(() => expect(resultRows()).toHaveLength(0));
      expect(fake.callsTo("MoveToTrash")).toEqual([
        ["/docs/report.pdf"],
        ["/docs"],
      ]);
      expect(screen.getByText("0 matches")).toBeInTheDocument();
      expect(screen.getByText("No names match")).toBeInTheDocument();
    },
    SLOW_TEST,
  );

  it(
    "moves one of the largest files to the Trash: the list is asked for again",
    async () => {
      const user = userEvent.setup();
      renderView();
      await user.click(screen.getByRole("button", { name: "Largest" }));
      await waitFor(() => expect(resultRows()).toHaveLength(1));
      fake.answer("MoveToTrash", null);
      fake.answer("GetLargest", { ...largest, files: [], folders: [] });
      await user.click(resultRows()[0]);
      await user.keyboard("{Delete}");
      await user.click(
        await screen.findByRole("button", { name: "Move to Trash" }),
      );
      await waitFor(() => expect(resultRows()).toHaveLength(0));
      expect(fake.callsTo("MoveToTrash")).toEqual([["/docs/report.pdf"]]);
      expect(fake.callsTo("GetLargest")).toHaveLength(2);
    },
    SLOW_TEST,
  );

  it(
    "the largest files of the folder and below, or of the whole volume",
    async () => {
      const user = userEvent.setup();
      renderView();
      // At the top of the volume the two are one: no choice is offered.
      await user.click(screen.getByRole("button", { name: "Largest" }));
      await waitFor(() => expect(resultRows()).toHaveLength(1));
      expect(screen.queryByRole("button", { name: "Whole volume" })).toBeNull();
      await user.click(screen.getByRole("button", { name: "Largest" }));

      await user.dblClick(screen.getByText("docs"));
      await waitFor(() =>
        expect(fake.callsTo("GetFolderListing")).toContainEqual(["/docs"]),
      );
      fake.answer("GetLargest", (p: unknown) => ({ ...largest, path: p }));
      await user.click(screen.getByRole("button", { name: "Largest" }));
      await waitFor(() =>
        expect(fake.callsTo("GetLargest").at(-1)).toEqual(["/docs", "", false]),
      );
      const folderOnly = screen.getByRole("button", { name: "This folder" });
      expect(folderOnly).toHaveAttribute("aria-pressed", "true");
      await user.click(screen.getByRole("button", { name: "Whole volume" }));
      await waitFor(() =>
        expect(fake.callsTo("GetLargest").at(-1)).toEqual(["/", "", false]),
      );
      expect(folderOnly).toHaveAttribute("aria-pressed", "false");
      await waitFor(() => expect(resultRows()).toHaveLength(1));
    },
    SLOW_TEST,
  );

  it(
    "a kind's bar lists that kind's largest files",
    async () => {
      const user = userEvent.setup();
      renderView();
      await user.click(screen.getByRole("button", { name: "By kind" }));
      const bar = await screen.findByText("Documents");
      expect(screen.queryByText("Images")).toBeNull(); // no files of that kind
      expect(screen.getByText(".pdf")).toBeInTheDocument();
      await user.click(bar);
      await waitFor(() =>
        expect(fake.callsTo("GetLargest")).toEqual([["/", "document", false]]),
      );
    },
    SLOW_TEST,
  );
});
