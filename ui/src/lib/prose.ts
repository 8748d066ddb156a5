// The pre-processor of message and card texts. Community cards embed a little
// HTML in their Markdown: pictures, videos and collapsible blocks. This module
// cuts a text into segments that the renderer draws one by one and turns HTML
// pictures into Markdown images; everything it does not recognise stays text.
//
// Every scan here runs in time linear in the text: tags are found by plain
// index searches over one ASCII-lower-cased copy, and a search that fails once
// ("no '>' after p", "no closing tag after p") is remembered, so a hostile text
// full of unclosed tags is never rescanned. Regular expressions are used only on
// patterns that cannot backtrack over the text.

import { DEFAULT_DETAILS_SUMMARY } from '../texts/prose';
import { isolateName } from './bidi';

export interface MarkdownSegment {
  kind: 'markdown';
  value: string;
}

export interface DetailsSegment {
  kind: 'details';
  summary: string;
  content: string;
  initiallyOpen: boolean;
}

export interface VideoSource {
  src: string;
  type?: string;
}

export interface VideoSegment {
  kind: 'video';
  sources: VideoSource[];
  autoPlay: boolean;
  loop: boolean;
  muted: boolean;
  playsInline: boolean;
  controls: boolean;
  poster?: string;
  width?: number;
}

export type Segment = MarkdownSegment | DetailsSegment | VideoSegment;

/** Lower-cases A-Z only, so every index of the copy is an index of the original. */
function asciiLower(text: string): string {
  return text.replace(/[A-Z]+/g, (run) => run.toLowerCase());
}

function isWordChar(ch: string | undefined): boolean {
  return ch !== undefined && /[A-Za-z0-9_]/.test(ch);
}

function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** The value of attribute `name` in the text of one tag, or undefined. */
export function readAttribute(tag: string, name: string): string | undefined {
  const pattern = new RegExp(`\\b${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s>]*))`, 'i');
  const m = pattern.exec(tag);
  if (!m) return undefined;
  return m[1] ?? m[2] ?? m[3] ?? '';
}

/** A boolean attribute is present when its name stands in the tag as a whole word. */
export function hasAttribute(tag: string, name: string): boolean {
  return new RegExp(`\\b${name}\\b`, 'i').test(tag);
}

/** An address the page may load media from; anything else counts as absent. */
export function acceptedAddress(address: string | undefined): string | undefined {
  if (address === undefined) return undefined;
  const trimmed = address.trim();
  return /^(?:https?:|data:video\/|blob:|\/)/i.test(trimmed) ? trimmed : undefined;
}

interface TagMatch {
  start: number;
  /** Index just past the closing '>'. */
  end: number;
  /** The text between the tag name and the '>'. */
  attrs: string;
}

/**
 * Finds every start tag `<name ...>` (name in any letter case, followed by a
 * word boundary) in order. A tag runs to the first '>' after it; once no '>'
 * is left, no later tag can close either and the scan stops.
 */
function findTags(text: string, lower: string, name: string): TagMatch[] {
  const open = `<${name}`;
  const found: TagMatch[] = [];
  let from = 0;
  for (;;) {
    const start = lower.indexOf(open, from);
    if (start < 0) break;
    const afterName = start + open.length;
    if (isWordChar(text[afterName])) {
      from = afterName;
      continue;
    }
    const gt = text.indexOf('>', afterName);
    if (gt < 0) break;
    found.push({ start, end: gt + 1, attrs: text.slice(afterName, gt) });
    from = gt + 1;
  }
  return found;
}

/** Turns every HTML `img` tag into a Markdown image; one without a source vanishes. */
export function convertPictures(text: string): string {
  const tags = findTags(text, asciiLower(text), 'img');
  if (tags.length === 0) return text;
  let out = '';
  let last = 0;
  for (const tag of tags) {
    out += text.slice(last, tag.start);
    const src = (readAttribute(tag.attrs, 'src') ?? '').trim();
    if (src !== '') out += `![${readAttribute(tag.attrs, 'alt') ?? ''}](${src})`;
    last = tag.end;
  }
  return out + text.slice(last);
}

/** Removes every HTML tag; a '<' with no '>' after it stays. */
function stripTags(text: string): string {
  let out = '';
  let last = 0;
  for (;;) {
    const lt = text.indexOf('<', last);
    if (lt < 0) break;
    const gt = text.indexOf('>', lt);
    if (gt < 0) break;
    out += text.slice(last, lt);
    last = gt + 1;
  }
  return out + text.slice(last);
}

interface Element {
  /** The tag name as searched for (lower case). */
  name: string;
  start: number;
  end: number;
  attrs: string;
  /** Null for a self-closing element. */
  body: string | null;
}

/**
 * Finds the elements `<name ...>body</name>` or `<name .../>` of the given
 * names, left to right, none inside another. A start tag whose name has no
 * closing tag after it is no element and stays text; once that happens for a
 * name, no later start tag of it can close either, so that name is dropped
 * from the search instead of being looked for again.
 */
function findElements(text: string, names: readonly string[]): Element[] {
  const lower = asciiLower(text);
  const found: Element[] = [];
  const live = new Set(names);
  // Next candidate start per name, or -1 when the name is exhausted.
  const next = new Map<string, number>();
  const seek = (name: string, from: number) => {
    let at = lower.indexOf(`<${name}`, from);
    while (at >= 0 && isWordChar(text[at + name.length + 1])) {
      at = lower.indexOf(`<${name}`, at + name.length + 1);
    }
    next.set(name, at);
  };
  for (const name of names) seek(name, 0);
  // The first '>' at or after `gtFrom` is `gtAt` (-1: none left in the text).
  let gtFrom = 0;
  let gtAt = text.indexOf('>');
  let pos = 0;

  while (live.size > 0) {
    let name: string | null = null;
    let start = -1;
    for (const n of live) {
      const at = next.get(n)!;
      if (at < pos) {
        seek(n, pos);
      }
      const cand = next.get(n)!;
      if (cand < 0) {
        live.delete(n);
        continue;
      }
      if (start < 0 || cand < start) {
        start = cand;
        name = n;
      }
    }
    if (name === null) break;
    const afterName = start + name.length + 1;
    if (afterName < gtFrom || afterName > gtAt) {
      gtFrom = afterName;
      gtAt = gtAt < 0 ? -1 : text.indexOf('>', afterName);
    }
    if (gtAt < 0) break;
    const gt = gtAt;
    if (gt > afterName && text[gt - 1] === '/') {
      found.push({ name, start, end: gt + 1, attrs: text.slice(afterName, gt - 1), body: null });
      pos = gt + 1;
      continue;
    }
    const close = closingTag(lower, name, gt + 1);
    if (close === null) {
      live.delete(name);
      pos = start + 1;
      continue;
    }
    found.push({
      name,
      start,
      end: close.end,
      attrs: text.slice(afterName, gt),
      body: text.slice(gt + 1, close.start),
    });
    pos = close.end;
  }
  return found;
}

/** The first `</name>` (blanks allowed before '>') at or after `from`. */
function closingTag(lower: string, name: string, from: number): { start: number; end: number } | null {
  const open = `</${name}`;
  let at = lower.indexOf(open, from);
  while (at >= 0) {
    let i = at + open.length;
    while (i < lower.length && /\s/.test(lower[i])) i++;
    if (lower[i] === '>') return { start: at, end: i + 1 };
    at = lower.indexOf(open, at + open.length);
  }
  return null;
}

function detailsSegment(element: Element): DetailsSegment {
  const body = element.body ?? '';
  const summaries = findElements(body, ['summary']);
  const first = summaries.find((e) => e.body !== null);
  const summaryText = first ? stripTags(first.body ?? '').trim() : '';
  let rest = '';
  let last = 0;
  for (const s of summaries) {
    rest += body.slice(last, s.start);
    last = s.end;
  }
  rest += body.slice(last);
  const content = convertPictures(rest.replace(/<br\s*\/?>/gi, '\n')).trim();
  return {
    kind: 'details',
    summary: summaryText === '' ? DEFAULT_DETAILS_SUMMARY : summaryText,
    content,
    initiallyOpen: hasAttribute(element.attrs, 'open'),
  };
}

/** A video segment, or the body as Markdown when no source passes, or nothing. */
function videoSegment(element: Element): Segment | null {
  const body = element.body ?? '';
  const sources: VideoSource[] = [];
  for (const tag of findTags(body, asciiLower(body), 'source')) {
    const src = acceptedAddress(readAttribute(tag.attrs, 'src'));
    if (src === undefined) continue;
    const type = readAttribute(tag.attrs, 'type');
    sources.push(type === undefined ? { src } : { src, type });
  }
  if (sources.length === 0) {
    const own = acceptedAddress(readAttribute(element.attrs, 'src'));
    if (own !== undefined) sources.push({ src: own });
  }
  if (sources.length === 0) {
    return isBlank(body) ? null : { kind: 'markdown', value: convertPictures(body) };
  }
  const segment: VideoSegment = {
    kind: 'video',
    sources,
    autoPlay: hasAttribute(element.attrs, 'autoplay'),
    loop: hasAttribute(element.attrs, 'loop'),
    muted: hasAttribute(element.attrs, 'muted'),
    playsInline: hasAttribute(element.attrs, 'playsinline'),
    controls: hasAttribute(element.attrs, 'controls'),
  };
  const poster = acceptedAddress(readAttribute(element.attrs, 'poster'));
  if (poster !== undefined) segment.poster = poster;
  const digits = /^\d+/.exec(readAttribute(element.attrs, 'width') ?? '');
  if (digits) {
    const width = Number(digits[0]);
    if (width > 0) segment.width = width;
  }
  return segment;
}

/** Cuts a text into its segments, in text order. */
export function segmentProse(text: string): Segment[] {
  const segments: Segment[] = [];
  const pushMarkdown = (part: string) => {
    if (!isBlank(part)) segments.push({ kind: 'markdown', value: convertPictures(part) });
  };
  let last = 0;
  for (const element of findElements(text, ['details', 'video'])) {
    pushMarkdown(text.slice(last, element.start));
    const segment = element.name === 'details' ? detailsSegment(element) : videoSegment(element);
    if (segment) segments.push(segment);
    last = element.end;
  }
  pushMarkdown(text.slice(last));
  // Only a blank text falls through to this; an element that was dropped
  // (a video without an accepted address or body) leaves nothing behind.
  if (segments.length === 0 && isBlank(text)) segments.push({ kind: 'markdown', value: text });
  return segments;
}

/**
 * The character placeholders of card texts ({{char}}, {char}, <char>, and the
 * same with "bot"; any letter case, blanks allowed inside) shown as the name,
 * isolated from the words around it. User placeholders stay as they are.
 */
export function displayMacros(text: string, name: string): string {
  const shown = isolateName(name);
  return text.replace(/\{\{\s*(?:char|bot)\s*\}\}|\{\s*(?:char|bot)\s*\}|<\s*(?:char|bot)\s*>/gi, () => shown);
}
