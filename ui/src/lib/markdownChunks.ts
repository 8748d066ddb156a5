// Cutting a growing Markdown text into blocks that can be drawn apart, so a
// reply that streams in re-parses only its last block per delta instead of the
// whole text. The cuts are prefix-stable: text appended at the end never moves
// an earlier cut, so every chunk but the last stays the same string and its
// drawing can be reused.
//
// A cut is made only where Markdown itself ends every block: at a blank line,
// outside a fenced code block, before a line that starts at the margin and is
// not a list item (so lists, indented code and continuation lines stay whole).
// Texts with a line starting with "<" (HTML blocks, which may span blank lines)
// are never cut. What still draws differently while the text is cut (a link
// reference defined in a later block) lasts only until the whole text is drawn.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const HTML_LINE = /^ {0,3}</;
const BLANK = /^[ \t\r]*$/;

/** The text as consecutive chunks whose concatenation is the text. */
export function markdownChunks(text: string): string[] {
  const chunks: string[] = [];
  let chunkStart = 0;
  let fence: string | null = null;
  let afterBlank = false;
  let lineStart = 0;
  while (lineStart <= text.length) {
    const newline = text.indexOf('\n', lineStart);
    const lineEnd = newline < 0 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd);
    if (HTML_LINE.test(line)) return [text];
    const blank = BLANK.test(line);
    if (fence !== null) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && line.slice(close[0].length).trim() === '') {
        fence = null;
      }
    } else if (!blank) {
      const starts = line[0] !== ' ' && line[0] !== '\t' && !LIST_ITEM.test(line);
      if (afterBlank && starts && lineStart > chunkStart) {
        chunks.push(text.slice(chunkStart, lineStart));
        chunkStart = lineStart;
      }
      const open = FENCE.exec(line);
      // A backtick fence's info string may not hold a backtick.
      if (open && !(open[1][0] === '`' && line.slice(open[0].length).includes('`'))) fence = open[1];
    }
    afterBlank = fence === null && blank;
    if (newline < 0) break;
    lineStart = newline + 1;
  }
  chunks.push(text.slice(chunkStart));
  return chunks;
}
