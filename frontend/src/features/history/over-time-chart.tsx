import { useTranslation } from "react-i18next";
import { formatScanTime, formatSize } from "@/lib/format";
import type { KeptScan } from "@/lib/types";

const WIDTH = 320;
const HEIGHT = 72;
const PAD = { left: 4, right: 4, top: 6, bottom: 6 };
const USED = "#ea580c";
const SCANNED = "#2563eb";

/** x and y of each scan, oldest first, in the chart's box; both lines share one scale. */
export function chartPoints(
  scans: readonly KeptScan[],
  value: (scan: KeptScan) => number,
): { x: number; y: number }[] {
  const ordered = [...scans].sort((a, b) => a.scannedAt - b.scannedAt);
  if (ordered.length === 0) return [];
  const first = ordered[0].scannedAt;
  const span = ordered[ordered.length - 1].scannedAt - first;
  const top = Math.max(
    1,
    ...ordered.map((s) => Math.max(s.volumeUsed, s.totalSize)),
  );
  const w = WIDTH - PAD.left - PAD.right;
  const h = HEIGHT - PAD.top - PAD.bottom;
  return ordered.map((s, i) => ({
    // Spread by time; scans all made in the same second are spread evenly.
    x:
      PAD.left +
      (span > 0
        ? ((s.scannedAt - first) / span) * w
        : ordered.length > 1
          ? (i / (ordered.length - 1)) * w
          : w / 2),
    y: PAD.top + h - (value(s) / top) * h,
  }));
}

const line = (points: { x: number; y: number }[]) =>
  points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x},${p.y}`).join(" ");

/**
 * The volume's used space and the scanned total across its kept scans, as two lines over
 * time, with the first and last dates under them. The figures of every scan are listed for
 * a screen reader (and shown on hover as each point's title).
 */
export function OverTimeChart({ scans }: { scans: readonly KeptScan[] }) {
  const { t } = useTranslation();
  const ordered = [...scans].sort((a, b) => a.scannedAt - b.scannedAt);
  // A scan that does not know the volume's use is left out of that line, not drawn as 0.
  const known = (_: unknown, i: number) => ordered[i].volumeUsed > 0;
  const used = chartPoints(ordered, (s) => s.volumeUsed);
  const scanned = chartPoints(ordered, (s) => s.totalSize);
  const first = ordered[0];
  const last = ordered[ordered.length - 1];
  if (!first || !last) return null;
  const label = t("overTime.label", { count: ordered.length });
  return (
    <figure
      data-slot="over-time"
      className="flex shrink-0 items-center gap-4 border-b px-3 py-1.5 text-xs text-muted-foreground"
    >
      <figcaption className="w-28 shrink-0">
        <span className="block font-medium text-foreground">
          {t("overTime.title")}
        </span>
        {[
          [USED, t("overTime.used")],
          [SCANNED, t("overTime.scanned")],
        ].map(([colour, text]) => (
          <span key={colour} className="flex items-center gap-1.5">
            <span
              className="inline-block h-0.5 w-3"
              style={{ background: colour }}
            />
            {text}
          </span>
        ))}
      </figcaption>
      <div className="min-w-0">
        <svg
          role="img"
          aria-label={label}
          viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
          width={WIDTH}
          height={HEIGHT}
          className="block max-w-full"
        >
          {used.filter(known).length > 0 && (
            <path
              d={line(used.filter(known))}
              fill="none"
              stroke={USED}
              strokeWidth={1.5}
            />
          )}
          <path
            d={line(scanned)}
            fill="none"
            stroke={SCANNED}
            strokeWidth={1.5}
          />
          {ordered.map((s, i) => (
            <circle
              key={s.id}
              cx={scanned[i].x}
              cy={scanned[i].y}
              r={2.5}
              fill={SCANNED}
            >
              <title>
                {`${formatScanTime(s.scannedAt)}: ${formatSize(s.totalSize)}${
                  s.volumeUsed > 0 ? ` / ${formatSize(s.volumeUsed)}` : ""
                }`}
              </title>
            </circle>
          ))}
        </svg>
        <span className="flex justify-between tabular-nums">
          <span>{formatScanTime(first.scannedAt)}</span>
          {ordered.length > 1 && <span>{formatScanTime(last.scannedAt)}</span>}
        </span>
      </div>
      <ul className="sr-only">
        {ordered.map((s) => (
          <li key={s.id}>
            {formatScanTime(s.scannedAt)}: {t("overTime.scanned")}{" "}
            {formatSize(s.totalSize)}
            {s.volumeUsed > 0 &&
              `, ${t("overTime.used")} ${formatSize(s.volumeUsed)}`}
          </li>
        ))}
      </ul>
    </figure>
  );
}
