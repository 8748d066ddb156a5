import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModelInfo } from '../src/api/types';
import ModelCombo from '../src/components/ModelCombo';
import { SEEDED_FAVORITE_MODELS } from '../src/lib/models';
import { FAVORITES_SEEDED_KEY, FAVORITE_MODELS_KEY, readFavoriteModels } from '../src/state/storage';

const catalogue = (ids: string[]): ModelInfo[] => ids.map((id) => ({ id, ownedBy: '' }));
const many = catalogue(Array.from({ length: 250 }, (_, i) => `vendor/model-${String(i).padStart(3, '0')}`));

function Owner({ models, initial = '' }: { models: ModelInfo[]; initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <ModelCombo value={value} models={models} onChange={setValue} placeholder="Как в настройках" />
      <output data-testid="value">{value}</output>
      <button type="button">elsewhere</button>
    </>
  );
}

const field = () => screen.getByRole('combobox') as HTMLInputElement;
const rowIds = () => screen.queryAllByRole('option').map((o) => o.textContent);

beforeEach(() => {
  localStorage.clear();
  // Most cases start after the seeding, with no favourites.
  localStorage.setItem(FAVORITES_SEEDED_KEY, '1');
});
afterEach(() => {
  vi.useRealTimers();
});

describe('favourites storage', () => {
  it('merges the seeded ids once; an id un-starred later stays off', () => {
    localStorage.clear();
    localStorage.setItem(FAVORITE_MODELS_KEY, JSON.stringify(['mine', SEEDED_FAVORITE_MODELS[1]]));
    const first = readFavoriteModels();
    expect(first).toEqual(['mine', SEEDED_FAVORITE_MODELS[1], SEEDED_FAVORITE_MODELS[0], SEEDED_FAVORITE_MODELS[2]]);
    expect(localStorage.getItem(FAVORITES_SEEDED_KEY)).toBe('1');
    expect(JSON.parse(localStorage.getItem(FAVORITE_MODELS_KEY)!)).toEqual(first);

    localStorage.setItem(FAVORITE_MODELS_KEY, JSON.stringify(['mine']));
    expect(readFavoriteModels()).toEqual(['mine']);
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an array', '{"a":1}'],
    ['numbers only', '[1,2,3]'],
  ])('a stored value that is %s reads as no favourites', (_name, text) => {
    localStorage.setItem(FAVORITE_MODELS_KEY, text);
    expect(readFavoriteModels()).toEqual([]);
  });

  it('keeps the text elements of a mixed array, first of each repeat', () => {
    localStorage.setItem(FAVORITE_MODELS_KEY, JSON.stringify(['b', 1, 'a', null, 'b']));
    expect(readFavoriteModels()).toEqual(['b', 'a']);
  });

  it('uses the merged list unstored when storage refuses writes, and merges again next time', () => {
    localStorage.clear();
    const storage = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    expect(readFavoriteModels(storage)).toEqual([...SEEDED_FAVORITE_MODELS]);
    expect(readFavoriteModels(storage)).toEqual([...SEEDED_FAVORITE_MODELS]);
  });
});

describe('ModelCombo', () => {
  it('shows the value while closed and the filter while open; empty catalogue shows only the hint', () => {
    render(<Owner models={[]} initial="a/b" />);
    expect(field().value).toBe('a/b');
    fireEvent.focus(field());
    expect(field().value).toBe('');
    expect(screen.getByRole('listbox').textContent).toBe('Список пуст — нажмите «Обновить»');
  });

  it('narrows by a part of the id in any case and offers a typed id the catalogue lacks', () => {
    render(<Owner models={catalogue(['openai/gpt-4o', 'deepseek/DeepSeek-V3', 'x/deepseek-r1'])} />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: 'DEEPSEEK' } });
    expect(rowIds()).toEqual(['deepseek/DeepSeek-V3', 'x/deepseek-r1', 'Использовать «\u2068DEEPSEEK\u2069»']);
    expect(screen.getByText('Показано 2 из 3')).toBeTruthy();

    fireEvent.change(field(), { target: { value: '  my/custom-model ' } });
    expect(rowIds()).toEqual(['Использовать «\u2068my/custom-model\u2069»']);
    fireEvent.mouseDown(screen.getByText('Использовать «\u2068my/custom-model\u2069»'));
    expect(screen.getByTestId('value').textContent).toBe('my/custom-model');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('offers no typed row for an exact catalogue id', () => {
    render(<Owner models={catalogue(['openai/gpt-4o', 'openai/gpt-4o-mini'])} />);
    fireEvent.focus(field());
    fireEvent.change(field(), { target: { value: 'openai/gpt-4o ' } });
    expect(rowIds()).toEqual(['openai/gpt-4o', 'openai/gpt-4o-mini']);
  });

  it('cuts a long catalogue to 100 rows with favourites first, however late they come', () => {
    localStorage.setItem(FAVORITE_MODELS_KEY, JSON.stringify(['vendor/model-249', 'vendor/model-200']));
    render(<Owner models={many} />);
    fireEvent.focus(field());
    const ids = rowIds();
    expect(ids).toHaveLength(100);
    expect(ids.slice(0, 3)).toEqual(['vendor/model-200', 'vendor/model-249', 'vendor/model-000']);
    expect(screen.getByText('Показано 100 из 250')).toBeTruthy();
    const star = within(screen.getAllByRole('option')[0]).getByRole('button');
    expect(star.getAttribute('title')).toBe('Убрать из избранного');
  });

  it('stars without choosing or closing, and stores the whole list', () => {
    render(<Owner models={catalogue(['a/one', 'b/two'])} initial="a/one" />);
    fireEvent.focus(field());
    const second = screen.getAllByRole('option')[1];
    const star = within(second).getByRole('button', { name: 'Добавить в избранное' });
    expect(fireEvent.mouseDown(star)).toBe(false); // default prevented: the field keeps the focus
    fireEvent.click(star);
    expect(rowIds()).toEqual(['b/two', 'a/one']);
    expect(screen.getByTestId('value').textContent).toBe('a/one');
    expect(JSON.parse(localStorage.getItem(FAVORITE_MODELS_KEY)!)).toEqual(['b/two']);

    fireEvent.click(screen.getByRole('button', { name: 'Убрать из избранного' }));
    expect(JSON.parse(localStorage.getItem(FAVORITE_MODELS_KEY)!)).toEqual([]);
  });

  it('chooses a row by a press of any button, or by Enter or Space on the focused row', () => {
    render(<Owner models={catalogue(['a/one', 'b/two'])} />);
    fireEvent.focus(field());
    expect(fireEvent.mouseDown(screen.getAllByRole('option')[1], { button: 2 })).toBe(false);
    expect(screen.getByTestId('value').textContent).toBe('b/two');

    act(() => field().focus());
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getAllByRole('option')[0]);
    act(() => void fireEvent.keyDown(document.activeElement!, { key: ' ' }));
    expect(screen.getByTestId('value').textContent).toBe('a/one');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(field());
  });

  it('closes 140 ms after losing the focus, leaving the value as it was', () => {
    vi.useFakeTimers();
    render(<Owner models={catalogue(['a/one'])} initial="a/one" />);
    act(() => field().focus());
    fireEvent.change(field(), { target: { value: 'zzz' } });
    act(() => screen.getByRole('button', { name: 'elsewhere' }).focus());
    act(() => vi.advanceTimersByTime(139));
    expect(screen.queryByRole('listbox')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(field().value).toBe('a/one');
  });
});
