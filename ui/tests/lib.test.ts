import { afterAll, describe, expect, it } from 'vitest';
import { dayGroup, daysAgo, filterChats, groupByDay, timeLabel } from '../src/lib/days';
import { gridColumns, gridWindow } from '../src/lib/gridWindow';
import { ruPlural } from '../src/lib/plural';
import { isBlank, trimWhiteSpace } from '../src/lib/whitespace';

// A zone with daylight saving, so the 23-hour day of the spring change is covered.
declare const process: { env: Record<string, string | undefined> };

// Set at load, before the tables below are built from local times.
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  process.env.TZ = savedTz;
});

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi);

describe('day of a date', () => {
  const now = local(2026, 6, 10, 0, 5);
  it.each([
    ['yesterday 23:50, 15 minutes ago', local(2026, 6, 9, 23, 50), 'yesterday'],
    ['the day before yesterday at 00:10', local(2026, 6, 8, 0, 10), 'earlier'],
    ['earlier today', local(2026, 6, 10, 0, 1), 'today'],
    ['later today', local(2026, 6, 10, 23, 59), 'today'],
    ['tomorrow (a clock set back)', local(2026, 6, 11, 12, 0), 'today'],
  ])('%s', (_name, date, group) => {
    expect(dayGroup(date.toISOString(), now)).toBe(group);
  });

  it('counts calendar days across the spring change of the clock', () => {
    expect(daysAgo(local(2026, 3, 28, 12).toISOString(), local(2026, 3, 29, 12))).toBe(1);
    expect(daysAgo(local(2026, 3, 28, 12).toISOString(), local(2026, 3, 30, 0, 30))).toBe(2);
  });

  it.each(['', 'вчера', '2026-13-45T00:00:00+00:00'])('an unreadable date %j is earlier with no label', (text) => {
    expect(daysAgo(text, now)).toBeNull();
    expect(dayGroup(text, now)).toBe('earlier');
    expect(timeLabel(text, now)).toBe('');
  });
});

describe('time label', () => {
  const now = local(2026, 1, 5, 18, 0);
  it.each([
    [local(2026, 1, 5, 9, 5), '09:05'],
    [local(2026, 1, 4, 23, 59), '4 янв.'],
    [local(2025, 11, 30, 9, 5), '30 нояб.'],
  ])('%s reads %j', (date, label) => {
    expect(timeLabel(date.toISOString(), now)).toBe(label);
  });

  it('uses the local day, not the UTC one', () => {
    // 23:30 UTC on the 4th is 00:30 on the 5th in Berlin.
    expect(timeLabel('2026-01-04T23:30:00+00:00', now)).toBe('00:30');
  });
});

describe('grouping and search', () => {
  const now = local(2026, 6, 10, 12);
  const chat = (id: string, updatedAt: Date | string, pinned = false, extra: Partial<{ title: string; lastMessage: string }> = {}) => ({
    id,
    pinned,
    updatedAt: typeof updatedAt === 'string' ? updatedAt : updatedAt.toISOString(),
    title: `Чат ${id}`,
    characterName: 'Анна',
    lastMessage: '',
    ...extra,
  });

  it('puts pinned chats first whatever their date and keeps the list order in each group', () => {
    const list = [
      chat('p-old', local(2020, 1, 1), true),
      chat('t1', local(2026, 6, 10, 11)),
      chat('y', local(2026, 6, 9, 8)),
      chat('t2', local(2026, 6, 10, 1)),
      chat('bad', 'not a date'),
      chat('e', local(2026, 5, 1)),
    ];
    expect(groupByDay(list, now).map((g) => [g.key, g.items.map((c) => c.id)])).toEqual([
      ['pinned', ['p-old']],
      ['today', ['t1', 't2']],
      ['yesterday', ['y']],
      ['earlier', ['bad', 'e']],
    ]);
    const unpinned = list.map((c) => ({ ...c, pinned: false }));
    expect(groupByDay(unpinned, now).map((g) => g.key)).toEqual(['today', 'yesterday', 'earlier']);
    expect(groupByDay([], now)).toEqual([]);
  });

  it('matches title, character name or last message, trimmed and ignoring case', () => {
    const list = [
      chat('a', now, false, { title: 'Вечер в таверне' }),
      chat('b', now, false, { lastMessage: 'Она улыбнулась ДРАКОНУ' }),
      { ...chat('c', now), characterName: 'Лиза' },
    ];
    expect(filterChats(list, '  дракону ').map((c) => c.id)).toEqual(['b']);
    expect(filterChats(list, 'ТАВЕРН').map((c) => c.id)).toEqual(['a']);
    expect(filterChats(list, 'лиз').map((c) => c.id)).toEqual(['c']);
    expect(filterChats(list, '   ').map((c) => c.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('Russian plural', () => {
  it.each([
    [0, 'вариантов'], [1, 'вариант'], [2, 'варианта'], [3, 'варианта'], [4, 'варианта'], [5, 'вариантов'],
    [11, 'вариантов'], [12, 'вариантов'], [14, 'вариантов'], [21, 'вариант'], [22, 'варианта'],
    [25, 'вариантов'], [101, 'вариант'], [111, 'вариантов'], [112, 'вариантов'],
  ])('%d %s', (n, word) => {
    expect(ruPlural(n, 'вариант', 'варианта', 'вариантов')).toBe(word);
  });
});

describe('white space as the back end counts it', () => {
  it.each([
    ['\u0085', true],
    ['\u00a0\u2003\u3000\u2028\t\n', true],
    ['\ufeff', false],
    ['\u200b', false],
    [' a ', false],
  ])('%j blank: %s', (text, blank) => {
    expect(isBlank(text)).toBe(blank);
  });

  it('trims only that set at both ends', () => {
    expect(trimWhiteSpace('\u0085 Привет,\u00a0мир \u3000')).toBe('Привет,\u00a0мир');
    expect(trimWhiteSpace('\ufeffx\ufeff')).toBe('\ufeffx\ufeff');
  });
});

describe('the mounted window of a long grid', () => {
  it.each([
    [760, 4],
    [368, 2],
    [367, 1],
    [100, 1],
  ])('a grid %d px wide has %d columns of at least 176 px', (width, columns) => {
    expect(gridColumns(width, 176, 16)).toBe(columns);
  });

  // Five rows of four: the first 300 px tall, the others 260, gaps of 16.
  // Row tops: 0, 316, 592, 868, 1144; the grid ends at 1404.
  const shape = { count: 20, columns: 4, firstRowHeight: 300, rowHeight: 260, gap: 16 };
  it.each([
    ['the top row only', shape, 0, 100, 0, { first: 0, end: 4, before: 0, after: 1104 }],
    ['a viewport reaching into the second row', shape, 0, 400, 0, { first: 0, end: 8, before: 0, after: 828 }],
    ['rows in the middle', shape, 600, 300, 0, { first: 8, end: 16, before: 592, after: 276 }],
    ['one row of overscan each side', shape, 600, 300, 1, { first: 4, end: 20, before: 316, after: 0 }],
    ['a grid that starts below the viewport', shape, -200, 100, 0, { first: 0, end: 4, before: 0, after: 1104 }],
    ['a scroll position past the end (the grid shrank)', shape, 5000, 300, 0, { first: 16, end: 20, before: 1144, after: 0 }],
    ['a short last row', { ...shape, count: 18 }, 5000, 300, 0, { first: 16, end: 18, before: 1144, after: 0 }],
    ['no items', { ...shape, count: 0 }, 0, 300, 2, { first: 0, end: 0, before: 0, after: 0 }],
  ])('%s', (_name, grid, top, height, overscan, expected) => {
    expect(gridWindow(grid, top, height, overscan)).toEqual(expected);
  });

  it('keeps the whole height of the grid whatever is mounted', () => {
    for (let top = -100; top < 1600; top += 37) {
      const w = gridWindow(shape, top, 250, 1);
      const rows = Math.ceil((w.end - w.first) / shape.columns);
      const firstRow = w.first / shape.columns;
      let mounted = 0;
      for (let r = firstRow; r < firstRow + rows; r++) mounted += (r === 0 ? 300 : 260) + (r > firstRow ? 16 : 0);
      expect(w.before + mounted + w.after).toBe(1404);
    }
  });
});
