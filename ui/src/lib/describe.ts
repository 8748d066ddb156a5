// The character panel and the chats list show a text as plain text: Markdown and
// HTML marks are taken out in a fixed order, so that a link keeps its words
// but an image leaves nothing behind.
//
// The marks are found by index searches, not by regular expressions: a
// pattern like /<[^>]*>/ rescans to the end from every '<' that has no '>'
// after it, so a text of many unclosed marks took seconds. A search that
// found nothing is remembered, so each scan stays linear in the text.

/** The first index of `ch` at or after `from`, for rising `from`: each part of the text is scanned once. */
function finder(text: string, ch: string): (from: number) => number {
  let asked = Infinity;
  let found = -1;
  return (from) => {
    if (!(asked <= from && (found < 0 || found >= from))) {
      found = text.indexOf(ch, from);
      asked = from;
    }
    return found;
  };
}

/**
 * Every span `start … stop` (no `stop` inside), or with `link` the span
 * `start … stop( … )` (no ')' inside the parentheses), replaced by
 * `replace(words)`, the words being the text between `start` and `stop`:
 * leftmost spans first, none overlapping, as a global regular expression
 * replaces them.
 */
function replaceSpans(text: string, start: string, stop: string, link: boolean, replace: (words: string) => string): string {
  const nextStop = finder(text, stop);
  const nextClose = finder(text, ')');
  let out = '';
  let last = 0;
  let at = text.indexOf(start);
  while (at >= 0) {
    const inner = at + start.length;
    const end = nextStop(inner);
    // No stop after this start: none after a later one either.
    if (end < 0) break;
    let after = end + 1;
    if (link) {
      if (text[after] !== '(') {
        at = text.indexOf(start, at + 1);
        continue;
      }
      const close = nextClose(after + 1);
      if (close < 0) break;
      after = close + 1;
    }
    out += text.slice(last, at) + replace(text.slice(inner, end));
    last = after;
    at = text.indexOf(start, after);
  }
  return out + text.slice(last);
}

export function plainDescription(text: string): string {
  const noImages = replaceSpans(text, '![', ']', true, () => '');
  const noTags = replaceSpans(noImages, '<', '>', false, () => ' ');
  return replaceSpans(noTags, '[', ']', true, (words) => words)
    .replace(/[`*_>#]/g, '')
    .replace(/\r/g, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
