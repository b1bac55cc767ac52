// Every size, count, duration, percentage and date on the page passes through these.
// Numbers are written in the convention of the page's language ("en": 1,234,567 and 3.0 GB;
// "ro": 1.234.567 and 3,0 GB), whatever the process locale: the window's engine under C.UTF-8
// would otherwise group one way in one place and another way, or not at all, in the next. The
// digits are put together here rather than by Intl, so an engine without Romanian number data
// still writes them right. Dates take the language too, with the region of the engine's own
// locale when that speaks the same language. The optional `locale` and `timeZone` arguments
// exist so that tests can pin them; the page passes none.

const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

interface NumberMarks {
  group: string;
  decimal: string;
}
const ENGLISH_MARKS: NumberMarks = { group: ",", decimal: "." };
const ROMANIAN_MARKS: NumberMarks = { group: ".", decimal: "," };

let pageLanguage = "en";

/** The language whose convention numbers and dates follow when a call names none. */
export function setFormatLanguage(code: string): void {
  pageLanguage = code;
}

/** The page's language, as last set (the catalogue's current language). */
export function formatLanguage(): string {
  return pageLanguage;
}

function primaryLanguage(locale: string | undefined): string {
  return (locale ?? pageLanguage).toLowerCase().split(/[-_]/)[0] ?? "en";
}

// Only the catalogue's languages have a convention of their own; any other code is shown in
// English, so its numbers are written as English ones.
function marksOf(locale: string | undefined): NumberMarks {
  return primaryLanguage(locale) === "ro" ? ROMANIAN_MARKS : ENGLISH_MARKS;
}

function groupDigits(digits: string, group: string): string {
  let out = "";
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += group;
    out += digits[i];
  }
  return out;
}

/**
 * Bytes in base-1024 units with the short names users know. One decimal below 10 units, none
 * from there on; the test comes before the rounding, so 10239 bytes read "10.0 KB" and 1048575
 * bytes "1024 KB" rather than carrying into the next unit.
 */
export function formatSize(bytes: number, locale?: string): string {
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
  // Sizes up to 1024 units are never grouped ("1023 B"), only their decimal mark changes.
  const text = v < 10 ? v.toFixed(1) : String(Math.round(v));
  return `${text.replace(".", marksOf(locale).decimal)} ${UNITS[k]}`;
}

/** A whole number with the language's digit grouping: 1,234,567 or 1.234.567. */
export function formatCount(count: number, locale?: string): string {
  if (!Number.isFinite(count)) return String(count);
  const whole = Math.round(Math.abs(count));
  // Plain digits up to 10^21, past any count a disk can hold.
  const digits = String(whole);
  const sign = count < 0 && whole !== 0 ? "-" : "";
  return sign + groupDigits(digits, marksOf(locale).group);
}

/** Minutes and seconds, with no hour field: a 75-minute scan reads 75:03. */
export function formatDuration(ms: number): string {
  const s = Math.floor(ms / 1000);
  const m = Math.floor(s / 60);
  const r = s % 60;
  return `${m}:${String(r).padStart(2, "0")}`;
}

/** One decimal, the language's decimal mark, no space before the sign: 45.3% or 45,3%. */
export function formatPercent(percent: number, locale?: string): string {
  return `${percent.toFixed(1).replace(".", marksOf(locale).decimal)}%`;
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

// The page's language, with the engine's region when it speaks that language (an en-GB system
// keeps "5 Jan 2024"); otherwise the language alone, which Intl reads as its main region.
function dateLocale(): string {
  const language = primaryLanguage(undefined) === "ro" ? "ro" : "en";
  const own =
    typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  if (primaryLanguage(own) === language) {
    try {
      return Intl.DateTimeFormat.supportedLocalesOf([own]).length > 0
        ? own
        : language;
    } catch {
      return language;
    }
  }
  return language;
}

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
  return formatterOf(dateFormats, DATE_PARTS, locale, timeZone).format(time);
}

/** The formatter of `parts` kept in `cache` for the locale (the page's) and zone. */
function formatterOf(
  cache: Map<string, Intl.DateTimeFormat>,
  parts: Intl.DateTimeFormatOptions,
  locale: string | undefined,
  timeZone: string | undefined,
): Intl.DateTimeFormat {
  const shownIn = locale ?? dateLocale();
  const key = `${shownIn}|${timeZone ?? ""}`;
  let fmt = cache.get(key);
  if (!fmt) {
    fmt = new Intl.DateTimeFormat(shownIn, { ...parts, timeZone });
    cache.set(key, fmt);
  }
  return fmt;
}

const DATE_PARTS: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "short",
  day: "numeric",
};
const SCAN_TIME_PARTS: Intl.DateTimeFormatOptions = {
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
};
const timeFormats = new Map<string, Intl.DateTimeFormat>();

/**
 * When a scan was made (Unix seconds) as a short date with the time of day, on a 24-hour
 * clock: "Dec 10, 14:02" or "10 dec., 14:02". Empty for an unknown time (0 or not a number).
 */
export function formatScanTime(
  seconds: number,
  locale?: string,
  timeZone?: string,
): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "";
  return formatterOf(timeFormats, SCAN_TIME_PARTS, locale, timeZone).format(
    seconds * 1000,
  );
}

/** The minus sign of a shrink: the typographic one, as wide as the plus. */
export const MINUS = "\u2212";

/**
 * A change of size since an earlier scan, signed: "+3.2 GB", "−120 MB", "0 B" for none. The
 * words for entries new or gone since are the catalogue's, not this function's.
 */
export function formatChange(bytes: number, locale?: string): string {
  if (bytes === 0 || !Number.isFinite(bytes)) return formatSize(0, locale);
  const size = formatSize(Math.abs(bytes), locale);
  return bytes > 0 ? `+${size}` : `${MINUS}${size}`;
}
