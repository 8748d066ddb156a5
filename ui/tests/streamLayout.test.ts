import { describe, expect, it } from 'vitest';
import { blocksAfterStep } from '../src/lib/renderSteps';
import { createStreamLayout, OPEN_MARKDOWN_LIMIT, PLAIN_PIECE, type StreamParts } from '../src/lib/streamLayout';
import { createStreamText } from '../src/state/streamText';

/** Feeds `text` to a layout in pieces of `step` characters; answers every step's parts. */
function grow(text: string, step: number): StreamParts[] {
  const layout = createStreamLayout();
  const out: StreamParts[] = [];
  for (let end = step; end < text.length + step; end += step) out.push(layout.update(text.slice(0, end)));
  return out;
}

const joined = (p: StreamParts) => [...p.settled, p.open].join('');

describe('the layout of a reply streaming in', () => {
  it('keeps settled blocks as they were and draws the whole text', () => {
    const text = 'Первый абзац *с курсивом*.\n\nВторой абзац.\n\n- пункт\n- ещё\n\n```\nкод\n\nещё код\n```\n\nКонец';
    const steps = grow(text, 3);
    for (let i = 1; i < steps.length; i++) {
      const before = steps[i - 1].settled;
      expect(steps[i].settled.slice(0, before.length)).toEqual(before);
      expect(steps[i].plain).toBeNull();
    }
    const last = steps.at(-1)!;
    expect(joined(last)).toBe(text);
    // A list stays with the paragraph before it, a fence whole.
    expect(last.settled).toEqual(['Первый абзац *с курсивом*.\n\n', 'Второй абзац.\n\n- пункт\n- ещё\n\n', '```\nкод\n\nещё код\n```\n\n']);
    expect(last.open).toBe('Конец');
  });

  it.each([
    ['one-word pieces with no sentence end', 'слово '.repeat(3000)],
    ['sentences', 'Короткое предложение. '.repeat(600)],
    ['lines without blank lines', 'строка текста\n'.repeat(800)],
    ['one word without spaces', 'ж'.repeat(5000)],
  ])('draws an over-long open block (%s) as plain pieces of bounded size', (_name, text) => {
    const steps = grow(text, 7);
    const last = steps.at(-1)!;
    expect(last.settled).toEqual([]);
    expect(last.plain).not.toBeNull();
    const pieces = last.plain!;
    for (const piece of pieces) expect(piece.length).toBeLessThanOrEqual(PLAIN_PIECE);
    // Nothing is lost but the line breaks the pieces were cut at.
    expect(pieces.join('').replace(/\n/g, '')).toBe(text.replace(/\n/g, ''));
    // Earlier pieces never change as the text grows.
    const midway = steps[Math.floor(steps.length * 0.75)].plain!;
    expect(pieces.slice(0, midway.length - 1)).toEqual(midway.slice(0, -1));
    // Up to the limit, the open block is Markdown.
    expect(grow(text.slice(0, OPEN_MARKDOWN_LIMIT), 50).at(-1)!.plain).toBeNull();
  });

  it('starts over for a new, shorter text', () => {
    const layout = createStreamLayout();
    layout.update('Раз.\n\nДва.\n\nТри');
    expect(layout.update('Новый')).toEqual({ settled: [], open: 'Новый', plain: null });
  });
});

describe('the streamed text', () => {
  it('shows appended text once per frame, and a new text at once', () => {
    const frames: (() => void)[] = [];
    const text = createStreamText({ request: (run) => frames.push(run), cancel: (h) => (frames[h - 1] = () => {}) });
    let notified = 0;
    text.subscribe(() => notified++);
    for (let i = 0; i < 1000; i++) text.append('слово ');
    expect(text.get()).toHaveLength(6000);
    expect(text.shown()).toBe('');
    expect(frames).toHaveLength(1);
    frames[0]();
    expect(text.shown()).toHaveLength(6000);
    expect(notified).toBe(1);
    text.append('ещё');
    text.set('');
    expect(text.shown()).toBe('');
    frames[1]();
    expect(notified).toBe(2);
  });
});

describe('a long stored text drawn in steps', () => {
  it('adds blocks up to the step size, at least one', () => {
    const blocks = ['a'.repeat(3000), 'b'.repeat(900), 'c'.repeat(200), 'd'.repeat(9000), 'e'];
    expect(blocksAfterStep(blocks, 0, 4000)).toBe(2);
    expect(blocksAfterStep(blocks, 2, 4000)).toBe(3);
    expect(blocksAfterStep(blocks, 3, 4000)).toBe(4);
    expect(blocksAfterStep(blocks, 4, 4000)).toBe(5);
    expect(blocksAfterStep(blocks, 5, 4000)).toBe(5);
  });
});
