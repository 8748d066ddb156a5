import { firstCodePoint } from './text';

/** The first code point of each of the first two words, upper-cased; "?" without words. */
export function initials(name: string): string {
  const parts = name.split(/\s+/).filter((p) => p !== '');
  const out = parts
    .slice(0, 2)
    .map((p) => firstCodePoint(p).toUpperCase())
    .join('');
  return out === '' ? '?' : out;
}
