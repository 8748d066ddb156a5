import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import App from '../src/App';
import { clampMenuPosition, visibleCharacters } from '../src/lib/library';
import CharactersView, { type CharactersViewProps } from '../src/screens/library/CharactersView';
import { installFakeBridge } from './fakeBridge';
import { detail, card, serveLibrary, summary } from './libraryFixtures';

const FAVORITES = 'vennic:favorite-characters';

const anna = summary('a', 'Анна', { tags: ['Fantasy', 'Elf'] });
const boris = summary('b', 'Борис', { tags: ['SciFi'], nsfw: true, translatedLangs: ['en', 'ru'], specVersion: 'V3' });
const vera = summary('v', 'Вера', { tags: ['fantasy'] });
const list = [anna, boris, vera];

describe('library filtering and order', () => {
  it.each([
    ['everything, list order', '', false, [], ['a', 'b', 'v']],
    ['favourites first, in list order', '', false, ['v', 'b'], ['b', 'v', 'a']],
    ['a name, any letter case, trimmed', '  бОр ', false, [], ['b']],
    ['a tag in another letter case', 'FANTASY', false, [], ['a', 'v']],
    ['a tag with favourites first', 'fantasy', false, ['v'], ['v', 'a']],
    ['favourites only', '', true, ['v', 'gone'], ['v']],
    ['favourites only, none', '', true, [], []],
    ['no match', 'zzz', false, ['a'], []],
  ])('%s', (_name, search, favoritesOnly, favorites, ids) => {
    expect(visibleCharacters(list, { search, favoritesOnly, favorites }).map((c) => c.id)).toEqual(ids);
  });

  it.each([
    ['inside', 300, 200, 300, 200],
    ['past the right and bottom edges', 1190, 790, 978, 640],
    ['past the left and top edges', 2, -5, 8, 8],
  ])('menu position %s', (_name, x, y, cx, cy) => {
    expect(clampMenuPosition(x, y, 1200, 800)).toEqual({ x: cx, y: cy });
  });
});

function renderView(extra: Partial<CharactersViewProps> = {}) {
  const props: CharactersViewProps = {
    characters: list,
    importing: false,
    onOpen: vi.fn(),
    onImport: vi.fn(),
    onCreate: vi.fn(),
    onQuickCreate: vi.fn(),
    onDownload: vi.fn(),
    onDuplicate: vi.fn(),
    onDelete: vi.fn(),
    ...extra,
  };
  const view = render(<CharactersView {...props} />);
  return { ...view, props };
}

const tileNames = () => [...document.querySelectorAll('.character-tile-name')].map((n) => n.textContent);

describe('CharactersView', () => {
  beforeEach(() => window.localStorage.clear());

  it('shows the header, the create tile and tiles with their badges', () => {
    const { props } = renderView();
    expect(screen.getByRole('heading', { name: /Персонажи/ }).textContent).toBe('Персонажи3');
    expect(screen.getByPlaceholderText('Поиск').getAttribute('spellcheck')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: 'Создать' }));
    expect(props.onCreate).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Быстрое создание' }));
    fireEvent.click(screen.getByRole('button', { name: /Новый персонаж/ }));
    expect(props.onQuickCreate).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: 'Импорт PNG' }));
    fireEvent.click(screen.getByRole('button', { name: 'Импорт' }));
    expect(props.onImport).toHaveBeenCalledTimes(2);

    const borisTile = screen.getByText('Борис').closest('.character-tile') as HTMLElement;
    expect([...borisTile.querySelectorAll('.badge')].map((b) => [b.textContent, b.className])).toEqual([
      ['EN', 'badge accent'],
      ['NSFW', 'badge'],
      ['V3', 'badge'],
    ]);
    fireEvent.click(within(borisTile).getByText('Борис'));
    expect(props.onOpen).toHaveBeenCalledWith('b');
  });

  it('while importing the import buttons spin and are disabled', () => {
    renderView({ importing: true });
    const main = screen.getByRole('button', { name: 'Импорт' }) as HTMLButtonElement;
    expect(main.disabled).toBe(true);
    expect(main.querySelector('.spinner')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Импорт PNG' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a star makes a favourite: first in the grid, counted, stored, and kept for the next view', () => {
    const { unmount, props } = renderView();
    const star = within(screen.getByText('Вера').closest('.character-tile') as HTMLElement).getByRole('button', {
      name: 'В избранное',
    });
    fireEvent.click(star);
    expect(props.onOpen).not.toHaveBeenCalled();
    expect(tileNames()).toEqual(['Вера', 'Анна', 'Борис']);
    expect(star.getAttribute('aria-pressed')).toBe('true');
    expect(star.getAttribute('title')).toBe('Убрать из избранного');
    expect(window.localStorage.getItem(FAVORITES)).toBe('["v"]');
    expect(screen.getByRole('button', { name: /Избранные/ }).textContent).toBe('Избранные1');
    unmount();

    renderView();
    expect(tileNames()).toEqual(['Вера', 'Анна', 'Борис']);
    fireEvent.click(screen.getByRole('button', { name: 'Убрать из избранного' }));
    expect(window.localStorage.getItem(FAVORITES)).toBe('[]');
    expect(tileNames()).toEqual(['Анна', 'Борис', 'Вера']);
  });

  it('an unreadable favourites entry reads as none', () => {
    window.localStorage.setItem(FAVORITES, '{not json');
    renderView();
    expect(screen.getByRole('button', { name: /Избранные/ }).textContent).toBe('Избранные');
  });

  it('empty states: no characters, no favourites, nothing found; no create tile while filtering', () => {
    const { rerender, props } = renderView({ characters: [] });
    expect(screen.getByText('Импортируйте первого персонажа')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Создать с ИИ' }));
    expect(props.onQuickCreate).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать PNG' }));
    expect(props.onImport).toHaveBeenCalled();

    rerender(<CharactersView {...props} characters={list} />);
    const filter = screen.getByRole('button', { name: /Избранные/ });
    fireEvent.click(filter);
    expect(filter.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('Нет избранных персонажей')).toBeTruthy();
    expect(screen.getByText('Отметьте персонажа звёздочкой, чтобы он появился здесь.')).toBeTruthy();
    fireEvent.click(filter);

    fireEvent.change(screen.getByPlaceholderText('Поиск'), { target: { value: 'elf' } });
    expect(tileNames()).toEqual(['Анна']);
    expect(screen.queryByText('Новый персонаж')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('Поиск'), { target: { value: 'nobody' } });
    expect(screen.getByText('Ничего не найдено')).toBeTruthy();
    expect(screen.getByText('Попробуйте другой запрос.')).toBeTruthy();
  });

  it('a tile that leaves the grid lets go of its picture', () => {
    const picture = 'data:image/jpeg;base64,/9j/AA==';
    const withPictures = list.map((c) => ({ ...c, avatar: picture }));
    const { props, rerender } = renderView({ characters: withPictures });
    const images = [...document.querySelectorAll<HTMLImageElement>('.character-tile-picture img')];
    expect(images.map((i) => i.getAttribute('src'))).toEqual([picture, picture, picture]);
    fireEvent.change(screen.getByPlaceholderText('Поиск'), { target: { value: 'elf' } });
    expect(tileNames()).toEqual(['Анна']);
    // The two filtered out are gone from the page with no picture kept.
    expect(images.filter((i) => !i.isConnected).map((i) => i.hasAttribute('src'))).toEqual([false, false]);
    expect(document.querySelector('.character-tile-picture img')?.getAttribute('src')).toBe(picture);
    rerender(<CharactersView {...props} characters={[]} />);
    expect(images.some((i) => i.hasAttribute('src'))).toBe(false);
  });

  it('the context menu opens at the pointer, clamped, and each item closes it first', () => {
    Object.assign(window, { innerWidth: 1000, innerHeight: 700 });
    const { props } = renderView();
    const tile = screen.getByText('Анна').closest('button')!;
    fireEvent.contextMenu(tile, { clientX: 990, clientY: 690 });
    const menu = screen.getByRole('menu');
    expect([menu.style.left, menu.style.top]).toEqual(['778px', '540px']);
    const items = within(menu).getAllByRole('menuitem').map((i) => i.textContent);
    expect(items).toEqual(['Открыть персонажа', 'Скачать PNG', 'Копировать персонажа', 'Удалить персонажа']);
    expect(document.activeElement?.textContent).toBe('Открыть персонажа');

    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Удалить персонажа' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(props.onDelete).toHaveBeenCalledWith(anna);

    fireEvent.contextMenu(tile, { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Скачать PNG' }));
    fireEvent.contextMenu(tile, { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Копировать персонажа' }));
    fireEvent.contextMenu(tile, { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Открыть персонажа' }));
    expect(props.onDownload).toHaveBeenCalledWith(anna);
    expect(props.onDuplicate).toHaveBeenCalledWith(anna);
    expect(props.onOpen).toHaveBeenCalledWith('a');
  });

  it('the keyboard opens the menu beside the focused tile; Escape and a press outside close it', () => {
    Object.assign(window, { innerWidth: 1000, innerHeight: 700 });
    renderView();
    const tile = screen.getByText('Борис').closest('button')!;
    tile.getBoundingClientRect = () => ({ left: 100, top: 50, right: 276, bottom: 300, width: 176, height: 250, x: 100, y: 50, toJSON() {} });
    fireEvent.keyDown(tile, { key: 'F10', shiftKey: true });
    expect([screen.getByRole('menu').style.left, screen.getByRole('menu').style.top]).toEqual(['142px', '92px']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.keyDown(tile, { key: 'ContextMenu' });
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(document.querySelector('.context-menu-layer')!);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.keyDown(tile, { key: 'F10' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('the library in the application', () => {
  it('lists the characters and opens one on a click', async () => {
    const bridge = installFakeBridge();
    serveLibrary(bridge, list);
    bridge.on('get_character', ({ id }) => detail(card({ name: 'Борис' }), { id: id as string }));
    render(<App />);
    fireEvent.click(await screen.findByText('Борис'));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Назад' })).toBeTruthy());
    expect(bridge.calls.filter((c) => c.cmd === 'get_character')).toEqual([{ cmd: 'get_character', args: { id: 'b' } }]);
  });
});
