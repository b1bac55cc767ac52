// Every size, count, duration, percentage and date on the page passes through these.
// Counts and dates follow the web view's own locale, not the catalogue language, so the digit
// grouping matches the rest of the user's system. The optional `locale` and `timeZone`
// arguments exist so that tests can pin them; the page never passes them.

const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

/**
 * Bytes in base-1024 units with the short names users know. One decimal below 10 units, none
 * from there on; the test comes before the rounding, so 10239 bytes read "10.0 KB" and 1048575
 * bytes "1024 KB" rather than carrying into the next unit.
 */
export function formatSize(bytes: number): string {
  if (bytes === 0) return "0 B";
  // The unit by whole comparisons: a floating-point logarithm of an exact power of 1024 can
  // land just below the integer in one engine and on it in another.
  let k = 0;
  let scale = 1;
  while (k < UNITS.length - 1 && bytes >= scale * 1024) {
    scale *= 1024;
    k++;
  }
  const v = bytes / scale;
  // toFixed and Math.round both round the exact stored double with ties upwards (for the
  // non-negative values met here), which is the rounding wanted: 1.25 KB reads 1.3 KB.
  const text = v < 10 ? v.toFixed(1) : String(Math.round(v));
  return `${text} ${UNITS[k]}`;
}

const countFormats = new Map<string, Intl.NumberFormat>();

export function formatCount(count: number, locale?: string): string {
  const key = locale ?? "";
  let fmt = countFormats.get(key);
  if (!fmt) {
    fmt = new Intl.NumberFormat(locale);
    countFormats.set(key, fmt);
  }
  return fmt.format(count);
}

/** Minutes and seconds, with no hour field: a 75-minute scan reads 75:03. */
export function formatDuration(ms: number): string {
  const s = Math.floor(ms / 1000);
  const m = Math.floor(s / 60);
  const r = s % 60;
  return `${m}:${String(r).padStart(2, "0")}`;
}

export function formatPercent(percent: number): string {
  return `${percent.toFixed(1)}%`;
}

/** The zero time: the backend's word for a modification time it does not know. */
export const UNKNOWN_TIME = "0001-01-01T00:00:00Z";

/**
 * A modification time (RFC 3339 text, or Unix seconds from a compact listing) in milliseconds
 * since the epoch, or NaN when it is unknown (the zero time of a folder not yet walked or a
 * protected one) or unreadable.
 */
export function timeValue(time: string | number): number {
  if (typeof time === "number") return time * 1000;
  if (time === "" || time.startsWith("0001-01-01")) return Number.NaN;
  return Date.parse(time);
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/**
 * A modification time (RFC 3339) as a short date. The zero time means "unknown" and is
 * drawn as an empty cell.
 */
export function formatDate(
  text: string | number,
  locale?: string,
  timeZone?: string,
): string {
  const time = timeValue(text);
  // An unreadable text would otherwise print "Invalid Date" in the table.
  if (Number.isNaN(time)) return "";
  // One formatter per locale and zone: toLocaleDateString builds a new one on every call,
  // which is most of a row's drawing cost.
  const key = `${locale ?? ""}|${timeZone ?? ""}`;
  let fmt = dateFormats.get(key);
  if (!fmt) {
    fmt = new Intl.DateTimeFormat(locale, {
      year: "numeric",
      month: "short",
      day: "numeric",
      timeZone,
    });
    dateFormats.set(key, fmt);
  }
  return fmt.format(time);
}
