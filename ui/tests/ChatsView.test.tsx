import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CharacterDetail } from '../src/api/types';
import ChatsView, { type ChatsViewProps } from '../src/screens/chats/ChatsView';
import { clampMenu } from '../src/screens/chats/ChatList';
import { plainDescription } from '../src/lib/describe';
import { character, detail, globalSettings, message, summary } from './chatFixtures';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

declare const process: { env: Record<string, string | undefined> };
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  process.env.TZ = savedTz;
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(20));
/** Five past midnight, local time. */
const NOW = new Date(2026, 5, 10, 0, 5);
const local = (d: number, h: number, m: number) => new Date(2026, 5, d, h, m).toISOString();

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  bridge = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
});

function renderView(over: Partial<ChatsViewProps> = {}) {
  const props: ChatsViewProps = {
    locked: false,
    chats: [],
    selectedId: null,
    detail: null,
    chatReady: true,
    targetLang: 'ru',
    models: [],
    modelsLoading: false,
    globalProfile: globalSettings(),
    onSelect: vi.fn(),
    onBack: vi.fn(),
    onRenameChat: vi.fn(),
    onPinChat: vi.fn(),
    onNewChat: vi.fn(),
    onDeleteChat: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenProfile: vi.fn(),
    onChatsChanged: vi.fn(),
    onChatUpdated: vi.fn(),
    onRefreshModels: vi.fn(),
    ...over,
  };
  const view = render(<ChatsView {...props} />);
  return { ...view, props };
}

const groupNames = (name: string) =>
  within(screen.getByRole('group', { name })).getAllByRole('button').map((b) => b.querySelector('.chat-item-name')!.textContent);

describe('chat list', () => {
  const chats = [
    summary({ id: 'p', characterName: 'Закреп', pinned: true, updatedAt: '2020-01-01T00:00:00+00:00' }),
    summary({ id: 't', characterName: 'Сегодня', updatedAt: local(10, 0, 1) }),
    summary({ id: 'y', characterName: 'Поздно вчера', updatedAt: local(9, 23, 50), lastMessage: 'до встречи у моста' }),
    summary({ id: 'e', characterName: 'Позавчера', updatedAt: local(8, 0, 10) }),
    summary({ id: 'x', characterName: 'Без даты', updatedAt: 'когда-то' }),
  ];

  it('groups by the local calendar day across midnight, with time labels', () => {
    renderView({ chats, selectedId: 't' });
    expect(Array.from(document.querySelectorAll('.chat-group-label')).map((l) => l.textContent)).toEqual([
      'Закреплённые', 'Сегодня', 'Вчера', 'Ранее',
    ]);
    expect(groupNames('Закреплённые')).toEqual(['Закреп']);
    expect(groupNames('Сегодня')).toEqual(['Сегодня']);
    expect(groupNames('Вчера')).toEqual(['Поздно вчера']);
    expect(groupNames('Ранее')).toEqual(['Позавчера', 'Без даты']);

    const times = Array.from(document.querySelectorAll('.chat-item-time')).map((t) => t.textContent);
    expect(times).toEqual(['1 янв.', '00:01', '9 июн.', '8 июн.', '']);
    expect(document.querySelector('.chat-item.active .chat-item-name')!.textContent).toBe('Сегодня');
    // With no last message the preview is the character's name.
    expect(document.querySelector('.chat-item.active .chat-item-last')!.textContent).toBe('Сегодня');
  });

  it('previews the last message as plain text, as the sidebar and the character panel do', () => {
    renderView({
      chats: [
        summary({ id: 'm', characterName: 'Разметка', lastMessage: '## Глава\n*Она улыбается.* **Привет**, `путник`' }),
        summary({ id: 'h', characterName: 'Код', lastMessage: '```python\nprint(1)\n``` <img src="https://x/y.png"> [карта](https://x/map)' }),
      ],
    });
    const previews = Array.from(document.querySelectorAll('.chat-item-last')).map((p) => p.textContent);
    expect(previews).toEqual(['Глава\nОна улыбается. Привет, путник', 'python\nprint(1)\n   карта']);
  });

  it('searches title, name and last message; a match stays in its group', () => {
    renderView({ chats });
    fireEvent.change(screen.getByPlaceholderText('Поиск'), { target: { value: '  МОСТА ' } });
    expect(groupNames('Вчера')).toEqual(['Поздно вчера']);
    expect(document.querySelectorAll('.chat-item')).toHaveLength(1);
    fireEvent.change(screen.getByPlaceholderText('Поиск'), { target: { value: 'нет такого' } });
    expect(screen.getByText('Ничего не найдено.')).toBeTruthy();
  });

  it('offers to pick a character when there are no chats', () => {
    const { props } = renderView();
    expect(screen.getByText('Пока нет чатов.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Выбрать персонажа' }));
    fireEvent.click(screen.getByRole('button', { name: 'Новый чат из персонажа' }));
    expect(props.onNewChat).toHaveBeenCalledTimes(2);
  });

  it('selects a chat with a click', () => {
    const { props } = renderView({ chats });
    fireEvent.click(screen.getAllByText('Позавчера')[0]);
    expect(props.onSelect).toHaveBeenCalledWith('e');
  });

  it('draws a long list a step at a time as it is scrolled near its end', () => {
    const many = Array.from({ length: 150 }, (_, i) =>
      summary({ id: `c${i}`, characterName: `Персонаж ${i}`, updatedAt: local(10, 0, 4 - Math.min(4, Math.floor(i / 40))) }),
    );
    renderView({ chats: many });
    const names = () => Array.from(document.querySelectorAll('.chat-item-name')).map((n) => n.textContent);
    expect(names()).toEqual(many.slice(0, 60).map((c) => c.characterName));
    // jsdom has no layout: rows 54 px high in a view 500 px high.
    const body = document.querySelector('.chats-body') as HTMLElement;
    Object.defineProperty(body, 'clientHeight', { configurable: true, value: 500 });
    Object.defineProperty(body, 'scrollHeight', { configurable: true, get: () => names().length * 54 });
    body.scrollTop = 1000;
    fireEvent.scroll(body);
    expect(names()).toHaveLength(60);
    body.scrollTop = 60 * 54 - 500 - 100;
    fireEvent.scroll(body);
    expect(names()).toEqual(many.slice(0, 120).map((c) => c.characterName));
  });
});

describe('context menu and renaming', () => {
  const chats = [summary({ id: 'a', title: 'Вечер', characterName: 'Анна', updatedAt: local(10, 0, 1) })];
  const item = () => document.querySelector('.chat-item') as HTMLElement;

  it('clamps its position to the window', () => {
    expect(clampMenu(2, 3, 1000, 800)).toEqual({ x: 8, y: 8 });
    expect(clampMenu(990, 790, 1000, 800)).toEqual({ x: 804, y: 650 });
    expect(clampMenu(300, 200, 1000, 800)).toEqual({ x: 300, y: 200 });
  });

  it('opens at the pointer or from the keyboard, pins and deletes, closing first', () => {
    const { props } = renderView({ chats });
    fireEvent.contextMenu(item(), { clientX: 100, clientY: 120 });
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe('100px');
    expect(menu.style.top).toBe('120px');
    expect(document.activeElement?.textContent).toBe('Переименовать');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Закрепить' }));
    expect(props.onPinChat).toHaveBeenCalledWith('a', true);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.keyDown(item(), { key: 'F10', shiftKey: true });
    expect(screen.getByRole('menu').style.left).toBe('42px');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.keyDown(item(), { key: 'ContextMenu' });
    fireEvent.mouseDown(document.querySelector('.chat-menu-layer')!);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.contextMenu(item());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Удалить' }));
    expect(props.onDeleteChat).toHaveBeenCalledWith('a');
  });

  it('renames in place: Enter commits the trimmed title, Escape then blur keeps the old one', () => {
    const { props } = renderView({ chats });
    const startRename = () => {
      fireEvent.contextMenu(item());
      fireEvent.click(screen.getByRole('menuitem', { name: 'Переименовать' }));
      return screen.getByRole('textbox', { name: 'Переименовать' }) as HTMLInputElement;
    };

    let field = startRename();
    expect(field.value).toBe('Вечер');
    fireEvent.change(field, { target: { value: 'Другое' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    fireEvent.blur(field);
    expect(props.onRenameChat).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox', { name: 'Переименовать' })).toBeNull();

    field = startRename();
    fireEvent.change(field, { target: { value: '  Ночь у костра ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    expect(props.onRenameChat).toHaveBeenCalledTimes(1);
    expect(props.onRenameChat).toHaveBeenCalledWith('a', 'Ночь у костра');

    // Losing the focus commits; a blank or unchanged title sends nothing.
    for (const title of ['Утро', '   ', 'Вечер']) {
      field = startRename();
      fireEvent.change(field, { target: { value: title } });
      fireEvent.blur(field);
    }
    expect(props.onRenameChat).toHaveBeenCalledTimes(2);
    expect(props.onRenameChat).toHaveBeenLastCalledWith('a', 'Утро');
  });
});

describe('open chat', () => {
  const withAvatar = (over = {}) =>
    detail([message('assistant', 'Привет', 'g'), message('user', 'Да', 'u')], {
      character: { avatar: 'data:image/png;base64,AAAA', tags: ['a', 'b', 'c', 'd', 'e', 'f'], nsfw: true, ...over },
    });

  it('reads the stored backdrop leniently: {"opacity":0.9,"blur":"x"} shows 60 % and 9 px', () => {
    localStorage.setItem('vennic:backdrop:h1', '{"opacity":0.9,"blur":"x"}');
    renderView({ detail: withAvatar() });
    const backdrop = document.querySelector('.chat-backdrop') as HTMLElement;
    expect(backdrop.style.opacity).toBe('0.6');
    expect(backdrop.querySelector('img')!.style.filter).toBe('blur(9px) saturate(1.05)');
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Скрыть фон персонажа' }).parentElement!);
    expect(screen.getByText('60%')).toBeTruthy();
    expect(screen.getByText('9 px')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch'));
    expect(JSON.parse(localStorage.getItem('vennic:backdrop:h1')!)).toEqual({ enabled: true, opacity: 0.6, blur: 9, fade: false });
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть фон персонажа' }));
    expect(document.querySelector('.chat-backdrop')).toBeNull();
    expect(JSON.parse(localStorage.getItem('vennic:backdrop:h1')!).enabled).toBe(false);
  });

  it.each([
    ['{"enabled":false,"opacity":0.01,"blur":99,"fade":false}', { enabled: false, opacity: 0.05, blur: 30, fade: false }],
    ['[1]', { enabled: true, opacity: 0.2, blur: 9, fade: true }],
    ['{"opacity":null,"blur":-4,"enabled":"no"}', { enabled: true, opacity: 0.2, blur: 0, fade: true }],
  ])('stored %s reads as %j', (text, expected) => {
    localStorage.setItem('vennic:backdrop:h1', text);
    renderView({ detail: withAvatar() });
    fireEvent.click(screen.getByRole('button', { name: /фон персонажа/ }));
    expect(JSON.parse(localStorage.getItem('vennic:backdrop:h1')!)).toEqual({ ...expected, enabled: !expected.enabled });
  });

  it('opens the character panel with the cleaned description; Escape closes it', async () => {
    const card: CharacterDetail['card'] = {
      name: 'Анна', nickname: '', description: '', personality: '', scenario: '', firstMes: '', mesExample: '',
      creatorNotes: '', systemPrompt: '', postHistoryInstructions: '', alternateGreetings: [], groupOnlyGreetings: [],
      tags: [], creator: '', characterVersion: '', lore: [],
    };
    const held = bridge.defer('get_character');
    const { props } = renderView({ detail: withAvatar() });
    fireEvent.click(screen.getByRole('button', { name: 'Показать панель персонажа' }));
    const panel = screen.getByRole('complementary', { name: 'О персонаже \u2068Анна\u2069' });
    expect(within(panel).getByRole('status', { name: 'Загружаю описание' })).toBeTruthy();
    expect(Array.from(panel.querySelectorAll('.badge')).map((b) => b.textContent)).toEqual(['NSFW', 'a', 'b', 'c', 'd', '+2']);
    await held.started;
    held.answer({
      id: 'c1', name: 'Анна', avatar: null, specVersion: 'V2', nsfw: true, greetingCount: 1, createdAt: '', translatedLangs: ['ru'],
      aiEdit: { eligible: true, reason: '' },
      card: { ...card, description: 'Original', personality: 'p' },
      translations: { ru: { description: '**{{Char}}** ![x](http://a/b.png) любит [книги](http://c.d) и <b>чай</b>.' } },
    });
    await settle();
    expect(panel.querySelector('.character-panel-text')!.textContent).toBe('\u2068Анна\u2069  любит книги и  чай .');
    fireEvent.click(within(panel).getByRole('button', { name: 'Открыть профиль' }));
    expect(props.onOpenProfile).toHaveBeenCalledWith('c1');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('complementary')).toBeNull();
  });

  it('says so when the description cannot be loaded', async () => {
    bridge.on('get_character', () => {
      throw 'Персонаж не найден';
    });
    renderView({ detail: withAvatar() });
    fireEvent.click(screen.getByRole('button', { name: 'Показать панель персонажа' }));
    await settle();
    expect(screen.getByText('Не удалось загрузить описание.')).toBeTruthy();
  });

  it('creates a new pane for another chat, so its state does not carry over', () => {
    const { rerender, props } = renderView({ detail: withAvatar() });
    fireEvent.change(screen.getByPlaceholderText('Написать \u2068Анна\u2069…'), { target: { value: 'черновик' } });
    const other = detail([message('assistant', 'Хей')], { chat: { id: 'h2' }, character: character({ name: 'Лиза' }) });
    rerender(<ChatsView {...props} detail={other} />);
    expect((screen.getByPlaceholderText('Написать \u2068Лиза\u2069…') as HTMLTextAreaElement).value).toBe('');
  });
});

describe('plain description', () => {
  it.each([
    ['![a](http://x/y.png)Текст', 'Текст'],
    ['[ссылка](http://x)', 'ссылка'],
    ['**жирный** _курсив_ `код` > цитата # заголовок', 'жирный курсив код  цитата  заголовок'],
    ['a<br/>b', 'a b'],
    ['a\r\n\r\n\r\n\r\nb', 'a\n\nb'],
  ])('%j reads %j', (text, plain) => {
    expect(plainDescription(text)).toBe(plain);
  });

  // The marks as regular expressions find them (the way they were taken out
  // before the searches became linear).
  const byPatterns = (text: string) =>
    text
      .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
      .replace(/<[^>]*>/g, ' ')
      .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
      .replace(/[`*_>#]/g, '')
      .replace(/\r/g, '')
      .replace(/\n{3,}/g, '\n\n')
      .trim();

  it('takes out the same marks as the patterns on texts made of them', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const pieces = ['![', '[', ']', '(', ')', '<', '>', 'а', ' ', '\n', '](', '*'];
    for (let n = 0; n < 3000; n++) {
      let text = '';
      const length = 1 + Math.floor(random() * 14);
      for (let i = 0; i < length; i++) text += pieces[Math.floor(random() * pieces.length)];
      expect(plainDescription(text), JSON.stringify(text)).toBe(byPatterns(text));
    }
  });

  it.each([
    ['unclosed tags', '<'.repeat(100_000)],
    ['unclosed pictures', '!['.repeat(50_000)],
    ['links without an end', '[x]('.repeat(25_000)],
  ])('%s take time linear in the text', (_name, text) => {
    const started = performance.now();
    plainDescription(text);
    expect(performance.now() - started).toBeLessThan(1_000);
  });
});
