// How a reply that is streaming in is drawn, so that drawing the next growth
// costs about the same however much is already drawn.
//
// The text is cut into settled Markdown blocks (the cuts of `markdownChunks`,
// which later text never moves: each is drawn once and kept) and the open last
// block. An open block up to OPEN_MARKDOWN_LIMIT characters is drawn as
// Markdown on every growth; a longer one (a reply that never leaves a blank
// line) is drawn as plain text in pieces of about PLAIN_PIECE characters cut at
// a line break, a sentence's end or a space, so only its last piece changes.
// Once the reply is done the stored message is drawn whole.
//
// The layout keeps its state between calls and looks only at what is new:
// the open block is cut again only when a line may have begun.

import { markdownChunks } from './markdownChunks';

export const OPEN_MARKDOWN_LIMIT = 2000;
export const PLAIN_PIECE = 1000;

export interface StreamParts {
  /** Whole blocks, each the same string from one update to the next. */
  settled: readonly string[];
  /** The open last block, when it is drawn as Markdown. */
  open: string;
  /** The open last block in plain-text pieces, when it is too long for Markdown; else null. */
  plain: readonly string[] | null;
}

export interface StreamLayout {
  /** The parts of `text`, which must be the previous text grown at its end (or a new text, shorter). */
  update(text: string): StreamParts;
}

const SENTENCE_END = /[.!?…»"')\]]\s/g;

/** Where the piece that starts at `from` ends (its text is `open.slice(from, end)`), and where the next begins. */
function cutPiece(open: string, from: number): { end: number; next: number } {
  const window = open.slice(from + PLAIN_PIECE / 2, from + PLAIN_PIECE);
  const base = from + PLAIN_PIECE / 2;
  const line = window.lastIndexOf('\n');
  if (line >= 0) return { end: base + line, next: base + line + 1 };
  let sentence = -1;
  for (const m of window.matchAll(SENTENCE_END)) sentence = (m.index ?? 0) + m[0].length;
  if (sentence > 0) return { end: base + sentence, next: base + sentence };
  const space = window.lastIndexOf(' ');
  if (space >= 0) return { end: base + space + 1, next: base + space + 1 };
  let at = from + PLAIN_PIECE;
  // Never between the two halves of a surrogate pair.
  const code = open.charCodeAt(at - 1);
  if (code >= 0xd800 && code <= 0xdbff) at -= 1;
  return { end: at, next: at };
}

export function createStreamLayout(): StreamLayout {
  let seen = 0;
  let start = 0;
  let settled: string[] = [];
  let pieces: string[] = [];
  let pieceStart = 0;

  const reset = () => {
    seen = 0;
    start = 0;
    settled = [];
    pieces = [];
    pieceStart = 0;
  };

  return {
    update(text) {
      if (text.length < seen) reset();
      const added = text.slice(seen);
      // A cut needs a line to begin: new text holding a line break, or the
      // first character after one.
      const mayCut = added.includes('\n') || (seen > start && text[seen - 1] === '\n');
      seen = text.length;
      if (mayCut) {
        const chunks = markdownChunks(text.slice(start));
        if (chunks.length > 1) {
          settled = [...settled, ...chunks.slice(0, -1)];
          for (const chunk of chunks.slice(0, -1)) start += chunk.length;
          pieces = [];
          pieceStart = 0;
        }
      }
      const open = text.slice(start);
      if (open.length <= OPEN_MARKDOWN_LIMIT) return { settled, open, plain: null };
      while (open.length - pieceStart > PLAIN_PIECE) {
        const { end, next } = cutPiece(open, pieceStart);
        pieces.push(open.slice(pieceStart, end));
        pieceStart = next;
      }
      return { settled, open: '', plain: [...pieces, open.slice(pieceStart)] };
    },
  };
}
