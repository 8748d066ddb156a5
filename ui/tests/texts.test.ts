import { describe, expect, it } from 'vitest';

// Every fixed text of the page, from every module of src/texts.
const modules = import.meta.glob<Record<string, unknown>>('../src/texts/*.ts', { eager: true });

function texts(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  if (typeof value === 'function') return [String((value as (...a: string[]) => unknown)('X', 'Y', 'Z'))];
  if (Array.isArray(value)) return value.flatMap(texts);
  if (value !== null && typeof value === 'object') return Object.values(value).flatMap(texts);
  return [];
}

describe('fixed texts', () => {
  it('name Linux keys: no Mac key glyph (⌘ ⌥ ⇧ ↩ ⌃) anywhere', () => {
    const all = Object.entries(modules).flatMap(([file, m]) => Object.entries(m).flatMap(([name, v]) => texts(v).map((t) => `${file} ${name}: ${t}`)));
    expect(all.length).toBeGreaterThan(100);
    expect(all.filter((t) => /[⌘⌥⇧↩⌃]/.test(t))).toEqual([]);
  });
});
