import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import CreatorLoadingOverlay, { PHRASE_INTERVAL_MS } from '../src/components/CreatorLoadingOverlay';
import { ageFromInput, clampAge, nextPhraseIndex, openingList, withOpeningText } from '../src/lib/creator';
import { LOADING_PHRASES } from '../src/texts/creator';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('creator rules', () => {
  it.each([
    ['-5', 0],
    ['27.6', 28],
    ['', 0],
    ['300', 100],
    ['100', 100],
    ['abc', null],
    ['Infinity', null],
  ])('age field %s stores %s', (raw, stored) => {
    expect(ageFromInput(raw)).toBe(stored);
  });

  it.each([
    [25.5, 26],
    [300, 100],
    [-3, 0],
    ['30', 30],
    [' 40 ', 40],
    ['', 25],
    ['тридцать', 25],
    [null, 25],
    [Number.NaN, 25],
  ])('an outside age %s reads as %s', (value, age) => {
    expect(clampAge(value)).toBe(age);
  });

  it('a draft without openings edits its one "Начало" stage and the first message with it', () => {
    const draft = { openings: [], firstMes: 'Привет' };
    expect(openingList(draft)).toEqual([{ title: 'Начало', text: 'Привет' }]);
    expect(withOpeningText(draft, 0, 'Здравствуй')).toEqual({
      openings: [{ title: 'Начало', text: 'Здравствуй' }],
      firstMes: 'Здравствуй',
    });
    const two = { openings: [{ title: 'A', text: 'a' }, { title: 'B', text: 'b' }], firstMes: 'a' };
    expect(withOpeningText(two, 1, 'bb')).toEqual({ openings: [{ title: 'A', text: 'a' }, { title: 'B', text: 'bb' }], firstMes: 'a' });
  });

  it('the next phrase is never the current one, for every draw', () => {
    for (let current = 0; current < 30; current++) {
      for (const r of [0, 0.5, 0.9999]) expect(nextPhraseIndex(30, current, () => r)).not.toBe(current);
    }
    expect(nextPhraseIndex(30, 29, () => 0.9999)).toBe(28);
    expect(nextPhraseIndex(30, 0, () => 0)).toBe(1);
  });
});

describe('CreatorLoadingOverlay', () => {
  const phrase = () => screen.getByRole('dialog', { name: 'Идёт создание карточки' }).querySelector('.creator-loading-phrase')!.textContent;

  it('changes its phrase every 3 s, never to the same one, and stops when removed', () => {
    vi.useFakeTimers();
    // A random source that keeps asking for the first phrase.
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const { unmount } = render(<CreatorLoadingOverlay onCancel={() => {}} />);
    expect(phrase()).toBe(LOADING_PHRASES[0]);
    act(() => vi.advanceTimersByTime(PHRASE_INTERVAL_MS - 1));
    expect(phrase()).toBe(LOADING_PHRASES[0]);
    act(() => vi.advanceTimersByTime(1));
    expect(phrase()).toBe(LOADING_PHRASES[1]);
    act(() => vi.advanceTimersByTime(PHRASE_INTERVAL_MS));
    expect(phrase()).toBe(LOADING_PHRASES[0]);
    expect(LOADING_PHRASES).toHaveLength(30);
    expect(LOADING_PHRASES.every((p) => p.endsWith('…'))).toBe(true);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a second press while cancelling is ignored', async () => {
    let finish!: () => void;
    const onCancel = vi.fn(() => new Promise<void>((r) => (finish = r)));
    render(<CreatorLoadingOverlay onCancel={onCancel} />);
    fireEvent.click(screen.getByRole('button', { name: 'Отменить' }));
    const busy = screen.getByRole('button', { name: 'Отменяю…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    expect(onCancel).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(screen.getByRole('button', { name: 'Отменить' })).toBeTruthy();
  });
});
