/**
 * Name order as the default collator gives it, fast for the names most folders hold.
 *
 * Comparing 30,000 names with Intl.Collator takes most of a second on a loaded machine. For
 * names of printable ASCII the collator's order (no contractions, nothing ignorable) is: each
 * character's base weight compared over the whole name first, then its case weight. Both
 * weights are read off the collator itself, so a plain string comparison of the derived keys
 * reproduces its order; a name outside printable ASCII, or a locale whose order the
 * per-character weights do not reproduce, goes to the collator.
 */

export const collator = new Intl.Collator();

const FIRST = 0x20;
const LAST = 0x7e;

interface Weights {
  base: Uint8Array;
  tier: Uint8Array;
}

/** Per-character base and case weights, or null when they do not reproduce the collator. */
function deriveWeights(): Weights | null {
  const chars: string[] = [];
  for (let c = FIRST; c <= LAST; c++) chars.push(String.fromCharCode(c));
  const byCollator = [...chars].sort(collator.compare);
  const baseOnly = new Intl.Collator(collator.resolvedOptions().locale, {
    sensitivity: "base",
  });
  const base = new Uint8Array(LAST + 1);
  const tier = new Uint8Array(LAST + 1);
  let rank = 0;
  let inGroup = 0;
  for (let i = 0; i < byCollator.length; i++) {
    const ch = byCollator[i];
    if (i > 0) {
      const prev = byCollator[i - 1];
      if (baseOnly.compare(prev, ch) !== 0) {
        rank++;
        inGroup = 0;
      } else if (collator.compare(prev, ch) !== 0) {
        inGroup++;
      }
    }
    // Weights start above 1, which separates the base part of a key from its case part (and
    // makes a shorter name sort before a longer one with the same start). They stay below
    // 0x100 so the keys are one-byte strings, which compare fastest.
    base[ch.charCodeAt(0)] = 2 + rank;
    tier[ch.charCodeAt(0)] = 2 + inGroup;
  }
  const weights = { base, tier };
  return reproduces(weights) ? weights : null;
}

let scratch = new Uint8Array(256);
const decoder = new TextDecoder("latin1");

function keyWith(w: Weights, name: string): string | null {
  const n = name.length;
  if (scratch.length < 2 * n + 1) scratch = new Uint8Array(4 * n + 2);
  for (let i = 0; i < n; i++) {
    const c = name.charCodeAt(i);
    if (c < FIRST || c > LAST) return null;
    scratch[i] = w.base[c];
    scratch[n + 1 + i] = w.tier[c];
  }
  scratch[n] = 1;
  // One flat string per key: concatenating character by character builds ropes, which
  // every comparison would have to walk.
  return decoder.decode(scratch.subarray(0, 2 * n + 1));
}

/**
 * Checks the derived weights against the collator on every pair of characters followed by
 * each other and by nothing, which is where a contraction ("ch", "aa", "dz") or a tailoring
 * would show.
 */
function reproduces(w: Weights): boolean {
  const samples: string[] = [];
  for (let a = FIRST; a <= LAST; a++) {
    samples.push(String.fromCharCode(a));
    for (let b = FIRST; b <= LAST; b++) {
      samples.push(String.fromCharCode(a, b));
    }
  }
  const keys = samples.map((s) => keyWith(w, s)!);
  const order = samples.map((_, i) => i);
  order.sort((i, j) => (keys[i] < keys[j] ? -1 : keys[i] > keys[j] ? 1 : 0));
  for (let k = 1; k < order.length; k++) {
    const a = order[k - 1];
    const b = order[k];
    const want = collator.compare(samples[a], samples[b]);
    const got = keys[a] < keys[b] ? -1 : keys[a] === keys[b] ? 0 : 1;
    if (Math.sign(want) !== got) return false;
  }
  return true;
}

let weights: Weights | null | undefined;

/**
 * A key whose plain string comparison matches the collator's comparison of the names, or
 * null when the name must be compared by the collator.
 */
export function nameKey(name: string): string | null {
  if (weights === undefined) weights = deriveWeights();
  return weights === null ? null : keyWith(weights, name);
}

/** Compares two names exactly as the collator does. */
export function compareNames(
  a: string,
  ka: string | null,
  b: string,
  kb: string | null,
): number {
  if (ka !== null && kb !== null) return ka < kb ? -1 : ka > kb ? 1 : 0;
  return collator.compare(a, b);
}
