// The back end trims and tests for blankness with the Unicode White_Space set.
// JavaScript's own trim() differs from it (it misses U+0085 and removes U+FEFF),
// so a text the page sends must be judged with the same set, or a "blank" text
// could be sent and silently dropped by the back end.

const WS = '\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000';
const LEADING = new RegExp(`^[${WS}]+`);
const TRAILING = new RegExp(`[${WS}]+$`);

export function trimWhiteSpace(text: string): string {
  return text.replace(LEADING, '').replace(TRAILING, '');
}

export function isBlank(text: string): boolean {
  return trimWhiteSpace(text) === '';
}
