import { describe, expect, it, vi } from "vitest";
import {
  formatCount,
  formatDate,
  formatDuration,
  formatPercent,
  formatLanguage,
  formatSize,
  setFormatLanguage,
  timeValue,
} from "./format";

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [5, "5.0 B"],
    [999, "999 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"], // exactly 1.25: a tie rounds up, not to even
    [1536, "1.5 KB"],
    [10188, "9.9 KB"],
    [10239, "10.0 KB"], // just below 10 units still gets its decimal
    [10240, "10 KB"],
    [10752, "11 KB"], // exactly 10.5
    [1048575, "1024 KB"], // not carried into MB
    [1048576, "1.0 MB"],
    [1000000000, "954 MB"],
    [500000000000, "466 GB"],
    [2000000000000, "1.8 TB"],
    [1024 ** 5, "1.0 PB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it("picks the unit without floating-point logarithms, so every engine agrees", () => {
    // An engine whose logarithm lands a hair below the integer at a power of 1024 would
    // otherwise read 1 MB as "1024 KB".
    vi.spyOn(Math, "log").mockImplementation((x) => {
      throw new Error(`Math.log(${x}) used`);
    });
    for (let k = 1; k <= 5; k++) {
      const unit = ["KB", "MB", "GB", "TB", "PB"][k - 1];
      expect(formatSize(1024 ** k)).toBe(`1.0 ${unit}`);
      expect(formatSize(1024 ** k - 1)).toMatch(/^1024 |^1023 B$/);
    }
  });

  it("stays in petabytes past the last unit", () => {
    expect(formatSize(1024 ** 6)).toBe("1024 PB");
  });
});

describe("formatCount", () => {
  it.each([
    [0, "en-US", "0"],
    [1234567, "en-US", "1,234,567"],
    [1234567, "ro-RO", "1.234.567"],
  ])("%d under %s reads %s", (count, locale, text) => {
    expect(formatCount(count, locale)).toBe(text);
  });

  // Written by hand, so the window's engine under C.UTF-8 (whose default locale groups with
  // commas, or not at all) and an engine without Romanian number data agree with a browser.
  it.each([
    [0, "0", "0"],
    [1, "1", "1"],
    [2, "2", "2"],
    [19, "19", "19"],
    [20, "20", "20"],
    [101, "101", "101"],
    [999, "999", "999"],
    [1000, "1,000", "1.000"],
    [30000, "30,000", "30.000"],
    [996572, "996,572", "996.572"],
    [1_000_000, "1,000,000", "1.000.000"],
    [2393613, "2,393,613", "2.393.613"],
    [9_007_199_254_740_991, "9,007,199,254,740,991", "9.007.199.254.740.991"],
  ])(
    "%d reads %s in English and %s in Romanian",
    (count, english, romanian) => {
      expect(formatCount(count, "en")).toBe(english);
      expect(formatCount(count, "ro")).toBe(romanian);
    },
  );

  it("follows the page's language, not the process locale, when no language is named", () => {
    const before = formatLanguage();
    try {
      setFormatLanguage("ro");
      expect(formatCount(34129)).toBe("34.129");
      expect(formatSize(3.0 * 1024 ** 3)).toBe("3,0 GB");
      expect(formatPercent(29.6)).toBe("29,6%");
      // A language without a catalogue is shown in English, numbers and all.
      setFormatLanguage("fr");
      expect(formatCount(34129)).toBe("34,129");
      expect(formatSize(3.0 * 1024 ** 3)).toBe("3.0 GB");
    } finally {
      setFormatLanguage(before);
    }
  });
});

describe("sizes and percentages in both languages", () => {
  it.each([
    [0, "0 B", "0 B"],
    [5, "5.0 B", "5,0 B"],
    [1023, "1023 B", "1023 B"],
    [1280, "1.3 KB", "1,3 KB"],
    [10239, "10.0 KB", "10,0 KB"],
    [10240, "10 KB", "10 KB"],
    [1048575, "1024 KB", "1024 KB"],
    [1048576, "1.0 MB", "1,0 MB"],
    [1000000000, "954 MB", "954 MB"],
    [3 * 1024 ** 3, "3.0 GB", "3,0 GB"],
    [500000000000, "466 GB", "466 GB"],
    [2000000000000, "1.8 TB", "1,8 TB"],
    [1024 ** 5, "1.0 PB", "1,0 PB"],
  ])("%d bytes read %s and %s", (bytes, english, romanian) => {
    expect(formatSize(bytes, "en")).toBe(english);
    expect(formatSize(bytes, "ro")).toBe(romanian);
  });

  it.each([
    [0, "0.0%", "0,0%"],
    [29.6, "29.6%", "29,6%"],
    [45.25, "45.3%", "45,3%"],
    [100, "100.0%", "100,0%"],
  ])("%d percent reads %s and %s", (p, english, romanian) => {
    expect(formatPercent(p, "en")).toBe(english);
    expect(formatPercent(p, "ro")).toBe(romanian);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [59900, "0:59"],
    [61000, "1:01"],
    [67000, "1:07"],
    [3723000, "62:03"], // no hour field
    [4503000, "75:03"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("formatPercent", () => {
  it.each([
    [45.25, "45.3%"],
    [80, "80.0%"],
    [0, "0.0%"],
    [100, "100.0%"],
    [33.333333, "33.3%"],
  ])("%d reads %s", (p, text) => {
    expect(formatPercent(p)).toBe(text);
  });
});

describe("formatDate", () => {
  it.each([
    ["", ""],
    ["2024-01-05T10:30:00Z", "Jan 5, 2024"],
    ["2024-01-05T23:30:00-05:00", "Jan 6, 2024"], // shown in the viewer's zone
    ["0001-01-01T00:00:00Z", ""], // the zero time means "unknown", not year 1
    ["not a date", ""],
  ])("%j reads %j in US English at UTC", (text, shown) => {
    expect(formatDate(text, "en-US", "UTC")).toBe(shown);
  });
});

describe("timeValue", () => {
  it.each([
    ["2024-01-05T10:30:00Z", Date.UTC(2024, 0, 5, 10, 30)],
    ["2024-01-05T12:30:00+02:00", Date.UTC(2024, 0, 5, 10, 30)], // same instant
    ["0001-01-01T00:00:00Z", Number.NaN],
    ["", Number.NaN],
    ["not a date", Number.NaN],
  ])("%j is %d", (text, value) => {
    expect(timeValue(text)).toBe(value);
  });
});
