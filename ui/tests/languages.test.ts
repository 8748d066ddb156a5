import { describe, expect, it } from 'vitest';
import { languageName } from '../src/lib/languages';

describe('language names', () => {
  it.each([
    ['ru', 'Русский'],
    ['uk', 'Українська'],
    ['ja', '日本語'],
    ['ar', 'العربية'],
    ['hi', 'हिन्दी'],
    ['xx', 'XX'],
    ['pt-br', 'PT-BR'],
    ['constructor', 'CONSTRUCTOR'],
  ])('%s', (code, name) => {
    expect(languageName(code)).toBe(name);
  });
});
