// Lists read again keep the items already held where nothing changed.
import { describe, expect, it } from 'vitest';
import { keepUnchanged, sameJson } from '../src/lib/keepUnchanged';

const item = (id: string, avatar: string | null = `data:${id}`, tags: string[] = ['a']) => ({ id, avatar, tags, n: 1 });

describe('keepUnchanged', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['equal nested values', { a: [1, { b: null }], c: 'x' }, { c: 'x', a: [1, { b: null }] }, true],
    ['a changed string deep inside', { a: [{ b: 'x' }] }, { a: [{ b: 'y' }] }, false],
    ['a member more', { a: 1 }, { a: 1, b: undefined }, false],
    ['an array against an object', [1], { 0: 1 }, false],
    ['null against an object', null, {}, false],
    ['a longer array', [1, 2], [1, 2, 3], false],
  ])('sameJson: %s', (_, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
    expect(sameJson(b, a)).toBe(same);
  });

  it('an equal list is the held array; changed, new and moved items are handled one by one', () => {
    const held = [item('a'), item('b'), item('c')];
    const fresh = () => [item('a'), item('b'), item('c')];
    expect(keepUnchanged(held, fresh())).toBe(held);

    const changed = [item('a'), item('b', 'data:other'), item('c', 'data:c', ['a', 'b']), item('d')];
    const out = keepUnchanged(held, changed);
    expect(out).not.toBe(held);
    expect(out[0]).toBe(held[0]);
    expect(out[1]).toBe(changed[1]);
    expect(out[2]).toBe(changed[2]);
    expect(out[3]).toBe(changed[3]);

    const moved = keepUnchanged(held, [item('c'), item('a'), item('b')]);
    expect(moved).not.toBe(held);
    expect(moved.map((x) => x.id)).toEqual(['c', 'a', 'b']);
    expect(moved[0]).toBe(held[2]);

    const fewer = keepUnchanged(held, [item('a'), item('b')]);
    expect(fewer).not.toBe(held);
    expect(fewer).toEqual([held[0], held[1]]);
    expect(keepUnchanged([], fresh())).toHaveLength(3);
  });
});
