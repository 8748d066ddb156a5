// A list read again from the back end mostly repeats the one already held.
// Keeping the held item wherever the new one equals it keeps one copy of
// its strings in the page (a library's thumbnails, as data URLs, are most
// of its memory): the new answer's copies are garbage while still young,
// which the engine frees soon, where the replaced old copies would wait for
// a full collection. An unchanged list is the held array itself, so nothing
// that depends on it renders again.

/** Whether two values read from JSON are equal. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((x, i) => sameJson(x, b[i]));
  }
  if (Array.isArray(b)) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = Object.keys(ra);
  if (keys.length !== Object.keys(rb).length) return false;
  return keys.every((k) => Object.prototype.hasOwnProperty.call(rb, k) && sameJson(ra[k], rb[k]));
}

/**
 * `fresh` with each item that equals the held item of its id replaced by
 * that one; `held` itself when the lists are equal item for item.
 */
export function keepUnchanged<T extends { id: string }>(held: readonly T[], fresh: T[]): T[] {
  if (held.length === 0) return fresh;
  const byId = new Map(held.map((item) => [item.id, item]));
  let same = held.length === fresh.length;
  const out = fresh.map((item, i) => {
    const old = byId.get(item.id);
    const kept = old !== undefined && sameJson(old, item) ? old : item;
    if (kept !== held[i]) same = false;
    return kept;
  });
  return same ? (held as T[]) : out;
}
