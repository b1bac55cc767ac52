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
  const k = Math.min(
    UNITS.length - 1,
    Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))),
  );
  const v = bytes / Math.pow(1024, k);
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

/**
 * A modification time (RFC 3339) as a short date. The zero time the backend sends for
 * protected folders is a real date and formats like one.
 */
export function formatDate(
  text: string,
  locale?: string,
  timeZone?: string,
): string {
  if (text === "") return "";
  const date = new Date(text);
  // An unreadable text would otherwise print "Invalid Date" in the table.
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleDateString(locale, {
    year: "numeric",
    month: "short",
    day: "numeric",
    timeZone,
  });
}
