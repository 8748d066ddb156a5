// What a text may cost the Markdown renderer. The parser's container handling
// grows with the square of the nesting depth and its tree conversion recurses
// once per level; its link and emphasis resolution walks back from every
// closing bracket or delimiter run to its opener (or to the start of the
// paragraph when there is none). This pre-scan bounds all three in one linear
// pass, so a hostile text is drawn as text in place of hanging the window.

/** Containers (quotes, list items) open at once on one line, indentation counted in. */
export const MAX_MARKDOWN_NESTING = 32;
/** One block handed to the renderer; a longer one is drawn preformatted. */
export const MAX_MARKDOWN_BLOCK = 32_000;
/**
 * The summed distance, in tokens, from every closing bracket and delimiter
 * run back to where the parser finds its opener: a well-formed text stays far
 * below it, the quadratic patterns far above.
 */
export const MAX_MARKDOWN_INLINE_WORK = 500_000;

/** How one block is drawn: as Markdown, as plain text, or preformatted. */
export type MarkdownDraw = 'markdown' | 'text' | 'pre';

const LIST_MARKER = /^(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)/;
/**
 * A line that always ends the paragraph before it: a bullet, a list starting
 * at 1 or a heading (other numbers continue a paragraph).
 */
const NEW_PARAGRAPH = /^ {0,3}(?:[-*+]|1[.)]|#{1,6})[ \t]/;

/** The containers a line opens: quote and list markers, plus a level per four columns of indentation. */
function lineNesting(line: string): number {
  let markers = 0;
  let columns = 0;
  let i = 0;
  for (;;) {
    while (line[i] === ' ' || line[i] === '\t') {
      columns += line[i] === '\t' ? 4 : 1;
      i++;
    }
    const marker = line[i] === '>' ? '>' : LIST_MARKER.exec(line.slice(i, i + 11))?.[0];
    if (marker === undefined) break;
    markers++;
    i += marker.length;
    // The blank that belongs to the marker is no indentation.
    if (line[i] === ' ' || line[i] === '\t') i++;
    if (markers + (columns >> 2) > MAX_MARKDOWN_NESTING) break;
  }
  return markers + (columns >> 2);
}

interface Opener {
  /** The token at which the run starts. */
  at: number;
  count: number;
}

const isBlankChar = (ch: string | undefined) => ch === undefined || ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r';
const isWordChar = (ch: string | undefined) => ch !== undefined && /[\p{L}\p{N}]/u.test(ch);
/** The characters at which the parser ends a run of plain text: its walks step over each. */
const TOKEN_CHARS = new Set(['*', '_', '~', '[', ']', '!', '`', '<', '&', '\\', '(', ')', '\n']);

/**
 * The inline work of one text: distances counted in tokens (the characters
 * that start an inline construct, where the parser's walks take their steps;
 * plain words between them cost next to nothing), summed per paragraph (a
 * blank line, a list item or a heading starts a new one; quoted lines may
 * continue one). Emphasis runs are matched the way the parser roughly does: a
 * run with text before it closes the nearest open run of its character, a run
 * with text after it opens; an intraword underscore does neither.
 */
function inlineWork(text: string): number {
  let work = 0;
  let token = 0;
  let paragraphStart = 0;
  let brackets: number[] = [];
  let runs: Record<string, Opener[]> = { '*': [], _: [], '~': [] };
  const close = (openers: Opener[], count: number): number => {
    let left = count;
    while (left > 0 && openers.length > 0) {
      const top = openers[openers.length - 1];
      work += token - top.at;
      const used = Math.min(left, top.count, 2);
      left -= used;
      top.count -= used;
      if (top.count === 0) openers.pop();
    }
    if (left > 0) work += token - paragraphStart;
    return left;
  };
  let i = 0;
  while (i < text.length && work <= MAX_MARKDOWN_INLINE_WORK) {
    const ch = text[i];
    if (TOKEN_CHARS.has(ch)) token++;
    if (ch === '\\') {
      i += 2;
      continue;
    }
    if (ch === '\n') {
      let j = i + 1;
      while (text[j] === ' ' || text[j] === '\t' || text[j] === '\r') j++;
      if (text[j] === '\n' || NEW_PARAGRAPH.test(text.slice(i + 1, i + 12))) {
        paragraphStart = token;
        brackets = [];
        runs = { '*': [], _: [], '~': [] };
      }
      i++;
      continue;
    }
    if (ch === '[') {
      brackets.push(token);
      i++;
      continue;
    }
    if (ch === ']') {
      const opener = brackets.pop();
      work += token - (opener ?? paragraphStart);
      i++;
      continue;
    }
    if (ch === '*' || ch === '_' || ch === '~') {
      let end = i;
      while (text[end] === ch) end++;
      const before = text[i - 1];
      const after = text[end];
      const intraword = ch === '_' && isWordChar(before) && isWordChar(after);
      const canClose = i > 0 && !isBlankChar(before) && !intraword;
      const canOpen = !isBlankChar(after) && !intraword;
      let count = end - i;
      if (canClose) count = close(runs[ch], count);
      if (canOpen && count > 0) runs[ch].push({ at: token, count });
      token += end - i - 1;
      i = end;
      continue;
    }
    i++;
  }
  return work;
}

/** How a block of Markdown is drawn so that it costs the renderer a bounded time. */
export function markdownDraw(text: string): MarkdownDraw {
  if (text.length > MAX_MARKDOWN_BLOCK) return 'pre';
  let lineStart = 0;
  while (lineStart <= text.length) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline < 0 ? text.length : newline;
    if (lineNesting(text.slice(lineStart, lineEnd)) > MAX_MARKDOWN_NESTING) return 'text';
    if (newline < 0) break;
    lineStart = newline + 1;
  }
  return inlineWork(text) > MAX_MARKDOWN_INLINE_WORK ? 'text' : 'markdown';
}
