import { describe, expect, it } from "vitest";
import { entry, folder } from "@/testing/fixtures";
import type { SortDirection, SortKey } from "./sort-indicator";
import { sortEntries } from "./sort-entries";

const entries = [
  entry({
    name: "b.txt",
    size: 500,
    pctParent: 5,
    modTime: "2023-02-01T00:00:00Z",
  }),
  folder("Zeta", {
    size: 100,
    pctParent: 1,
    itemCount: 9,
    modTime: "2024-01-01T00:00:00Z",
  }),
  entry({
    name: "a.txt",
    size: 9000,
    pctParent: 90,
    modTime: "2021-01-01T00:00:00Z",
  }),
  folder("alpha", {
    size: 300,
    pctParent: 3,
    itemCount: 2,
    modTime: "2022-01-01T00:00:00Z",
  }),
];
const names = (key: SortKey, dir: SortDirection) =>
  sortEntries(entries, key, dir).map((e) => e.name);

describe("sortEntries", () => {
  it.each<[SortKey, SortDirection, string[]]>([
    ["size", "desc", ["alpha", "Zeta", "a.txt", "b.txt"]],
    ["size", "asc", ["Zeta", "alpha", "b.txt", "a.txt"]],
    ["pctParent", "asc", ["Zeta", "alpha", "b.txt", "a.txt"]],
    ["itemCount", "desc", ["Zeta", "alpha", "b.txt", "a.txt"]],
    // Locale-aware: "alpha" before "Zeta", unlike a code-point comparison.
    ["name", "asc", ["alpha", "Zeta", "a.txt", "b.txt"]],
    ["name", "desc", ["Zeta", "alpha", "b.txt", "a.txt"]],
    ["modTime", "asc", ["alpha", "Zeta", "a.txt", "b.txt"]],
    ["modTime", "desc", ["Zeta", "alpha", "b.txt", "a.txt"]],
  ])("by %s %s keeps folders above files", (key, dir, expected) => {
    expect(names(key, dir)).toEqual(expected);
  });

  it.each<SortDirection>(["asc", "desc"])(
    "keeps equal entries in listing order (%s)",
    (dir) => {
      const same = ["c", "a", "b"].map((name) => entry({ name, size: 7 }));
      expect(sortEntries(same, "size", dir).map((e) => e.name)).toEqual([
        "c",
        "a",
        "b",
      ]);
    },
  );

  it.each<SortDirection>(["asc", "desc"])(
    "sorts dates by instant, unknown times after every date (%s)",
    (dir) => {
      const dated = [
        entry({ name: "unknown", modTime: "0001-01-01T00:00:00Z" }),
        // 10:00 UTC, though its text sorts after the next one's.
        entry({ name: "ten", modTime: "2024-01-05T12:00:00+02:00" }),
        entry({ name: "eleven", modTime: "2024-01-05T11:00:00Z" }),
        entry({ name: "nine", modTime: "2024-01-05T09:00:00Z" }),
      ];
      const order = sortEntries(dated, "modTime", dir).map((e) => e.name);
      expect(order).toEqual(
        dir === "asc"
          ? ["nine", "ten", "eleven", "unknown"]
          : ["eleven", "ten", "nine", "unknown"],
      );
    },
  );

  it("returns a copy and leaves the listing as it was", () => {
    const before = entries.map((e) => e.name);
    sortEntries(entries, "name", "asc");
    expect(entries.map((e) => e.name)).toEqual(before);
  });
});

describe("name order", () => {
  const collator = new Intl.Collator();
  // Punctuation, digits, case, spaces, diacritics and other scripts, and prefixes of each other.
  const table = [
    "a",
    "A",
    "b",
    "B",
    "ab",
    "aB",
    "Ab",
    "AB",
    "a b",
    "a-b",
    "a_b",
    "a.b",
    "a,b",
    "a~b",
    "_a",
    "-a",
    ".a",
    ".A",
    "~a",
    " a",
    "1",
    "10",
    "2",
    "01",
    "a1",
    "a10",
    "a2",
    "A1",
    "file.txt",
    "File.txt",
    "file-1.txt",
    "file_1.txt",
    "file1.txt",
    "file10.txt",
    "f-000001.dat",
    "f-000010.dat",
    "F-000010.dat",
    "é",
    "e",
    "E",
    "É",
    "ea",
    "éa",
    "eb",
    "résumé",
    "resume",
    "Resume",
    "naïve",
    "naive",
    "ș",
    "s",
    "ş",
    "Straße",
    "strasse",
    "日本",
    "Ω",
    "z",
    "Z",
    "zz",
    "{a}",
    "[a]",
    "(a)",
    "@a",
    "#a",
    "$a",
    "%a",
    "&a",
    "'a",
    '"a',
    "a!",
    "a?",
    "a'",
    "a\u0301",
    "\u00e1",
    "a\tb",
    "",
  ];

  it("sorts exactly as the collator does", () => {
    const sorted = (dir: SortDirection) =>
      sortEntries(
        table.map((name) => entry({ name })),
        "name",
        dir,
      ).map((e) => e.name);
    expect(sorted("asc")).toEqual([...table].sort(collator.compare));
    // Names the collator holds equal ("a\u0301", "\u00e1") keep their listing order here.
    const desc = sorted("desc");
    for (let i = 1; i < desc.length; i++) {
      expect(collator.compare(desc[i - 1], desc[i])).toBeGreaterThanOrEqual(0);
    }
  });

  it("agrees with the collator on random printable names", () => {
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    const alphabet =
      " !#$%&'()+,-.0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}~";
    const names = Array.from({ length: 3000 }, () =>
      Array.from(
        { length: 1 + (next() % 6) },
        () => alphabet[next() % alphabet.length],
      ).join(""),
    );
    const got = sortEntries(
      names.map((name) => entry({ name })),
      "name",
      "asc",
    ).map((e) => e.name);
    for (let i = 1; i < got.length; i++) {
      expect(collator.compare(got[i - 1], got[i])).toBeLessThanOrEqual(0);
    }
  });
});

describe("the Change column's order", () => {
  // A folder that grew, one that shrank, one new and one gone; files likewise.
  const compared = [
    folder("grew", { size: 500, change: 400 }),
    folder("gone-dir", { size: 9000, change: -9000, isGone: true }),
    entry({ name: "new.bin", size: 700, change: null }),
    folder("shrank", { size: 100, change: -50 }),
    entry({ name: "same.txt", size: 10, change: 0 }),
    entry({ name: "gone.txt", size: 20, change: -20, isGone: true }),
    folder("new-dir", { size: 300, change: null }),
    entry({ name: "small.txt", size: 5, change: 2 }),
  ];
  const order = (key: SortKey, dir: SortDirection) =>
    sortEntries(compared, key, dir).map((e) => e.name);

  it.each<[SortDirection, string[]]>([
    [
      "desc",
      [
        "grew",
        "new-dir",
        "shrank",
        "new.bin",
        "small.txt",
        "same.txt",
        "gone-dir",
        "gone.txt",
      ],
    ],
    [
      "asc",
      [
        "shrank",
        "new-dir",
        "grew",
        "same.txt",
        "small.txt",
        "new.bin",
        "gone-dir",
        "gone.txt",
      ],
    ],
  ])(
    "ranks new entries by their size and keeps gone ones last (%s)",
    (dir, expected) => {
      expect(order("change", dir)).toEqual(expected);
    },
  );

  it.each<[SortKey, SortDirection]>([
    ["size", "desc"],
    ["size", "asc"],
    ["name", "asc"],
    ["name", "desc"],
    ["modTime", "desc"],
  ])(
    "lists gone entries at the end of their folder by %s %s too",
    (key, dir) => {
      const rows = order(key, dir);
      expect(rows.slice(-2).sort()).toEqual(["gone-dir", "gone.txt"]);
      // Among the gone ones, folders still come first.
      expect(rows.at(-2)).toBe("gone-dir");
    },
  );
});
