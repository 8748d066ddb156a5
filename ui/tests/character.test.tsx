import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import App from '../src/App';
import type { CharacterDetail, LoreEntry } from '../src/api/types';
import { changedFields, formatExampleDialogue, progressPercent, startingEdits } from '../src/lib/character';
import CharacterDetailView, { type CharacterDetailViewProps } from '../src/screens/character/CharacterDetailView';
import { installFakeBridge } from './fakeBridge';
import { card, chat, detail, serveLibrary, summary } from './libraryFixtures';

const lore = (n: number): LoreEntry[] =>
  Array.from({ length: n }, (_, i) => ({ keys: [], content: '', enabled: true, insertionOrder: i, name: '', comment: '' }));

function renderPage(
  d: CharacterDetail,
  extra: Partial<CharacterDetailViewProps> = {},
  wrapper?: (props: { children: ReactNode }) => ReactNode,
) {
  const props: CharacterDetailViewProps = {
    detail: d,
    targetLang: 'en',
    userName: '',
    progress: null,
    translating: false,
    lastChat: null,
    chats: [],
    onBack: vi.fn(),
    onTranslate: vi.fn(),
    onTranslateGreetings: vi.fn(),
    onCancelTranslate: vi.fn(),
    onAiEdit: vi.fn(),
    onExport: vi.fn(),
    onDelete: vi.fn(),
    onDuplicate: vi.fn(),
    onOpenChat: vi.fn(),
    onContinueChat: vi.fn(),
    onStartChat: vi.fn(),
    onSaveFields: vi.fn(() => Promise.resolve()),
    onToggleNsfw: vi.fn(() => Promise.resolve()),
    onReplaceImage: vi.fn(),
    ...extra,
  };
  return { ...render(<CharacterDetailView {...props} />, { wrapper }), props };
}

const counts = () => document.querySelector('.character-counts')!.textContent;

describe('character page rules', () => {
  it.each([
    ['blank stays empty', '  \n', 'Анна', '', ''],
    [
      'separators and both names',
      '<START>\n{{ user }}: hi {{char}}\n<start>\n<bot>: hey {user} and <USER>, I am {char} <char>',
      'Анна',
      ' Ира ',
      '— — —\n\u2068Ира\u2069: hi \u2068Анна\u2069\n— — —\n\u2068Анна\u2069: hey \u2068Ира\u2069 and \u2068Ира\u2069, I am \u2068Анна\u2069 \u2068Анна\u2069',
    ],
    ['no user name', '{{user}}: hi', 'Анна', '   ', '\u2068Пользователь\u2069: hi'],
  ])('example dialogue: %s', (_name, text, name, user, shown) => {
    expect(formatExampleDialogue(text, name, user)).toBe(shown);
  });

  it.each([
    [null, 0],
    [{ characterId: 'c1', done: 3, total: 0 }, 0],
    [{ characterId: 'c1', done: 1, total: 3 }, 33],
    [{ characterId: 'c1', done: 2, total: 3 }, 67],
    [{ characterId: 'c1', done: 9, total: 9 }, 100],
  ])('progress %o is %i %', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it('a save sends only changed keys, under their segment paths, in edit order', () => {
    const c = card({ firstMes: 'one', alternateGreetings: ['two', 'three'], scenario: 's', description: 'd' });
    const start = startingEdits(detail(c), 'original');
    const edited = { ...start, 'greeting:2': 'THREE', scenario: 's2', 'greeting:0': 'one' };
    const fields = changedFields(c, start, edited);
    expect(Object.entries(fields)).toEqual([
      ['scenario', 's2'],
      ['altGreeting:1', 'THREE'],
    ]);
  });
});

describe('CharacterDetailView', () => {
  it.each([
    [1, 1, '1 приветствие1 запись лорбука'],
    [3, 3, '3 приветствия3 записи лорбука'],
    [5, 5, '5 приветствий5 записей лорбука'],
    [11, 11, '11 приветствий11 записей лорбука'],
    [21, 21, '21 приветствие21 запись лорбука'],
    [112, 112, '112 приветствий112 записей лорбука'],
  ])('counts %i greetings and %i lore entries with their Russian forms', (greetings, entries, line) => {
    renderPage(detail(card({ lore: lore(entries) }), { greetingCount: greetings }));
    expect(counts()).toBe(line);
  });

  it('opens in one render; later another character starts on its first greeting, and a new translation shows', () => {
    const phases: string[] = [];
    const { rerender, props } = renderPage(
      detail(card({ firstMes: 'first', alternateGreetings: ['second', 'third'] })),
      {},
      ({ children }) => (
        <Profiler id="page" onRender={(_id, phase) => phases.push(phase)}>
          {children}
        </Profiler>
      ),
    );
    expect(phases).toEqual(['mount']);
    const tabs = () => document.querySelector<HTMLElement>('.character-greeting-tabs')!;
    fireEvent.click(within(tabs()).getByRole('button', { name: '3' }));

    const other = card({ name: 'Ника', firstMes: 'hello', alternateGreetings: ['bye'] });
    rerender(<CharacterDetailView {...props} detail={detail(other, { id: 'c2' })} />);
    expect(within(tabs()).getByRole('button', { pressed: true }).textContent).toBe('1');
    expect(screen.getByText('hello')).toBeTruthy();

    const translated = detail(other, { id: 'c2', translatedLangs: ['en'], translations: { en: { name: 'Nika' } } });
    rerender(<CharacterDetailView {...props} detail={translated} />);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Nika');
  });

  it('the header, hero and facts of an untranslated card', () => {
    const c = card({
      nickname: 'Аня',
      creator: 'kit',
      characterVersion: '2.1',
      tags: ['elf', 'mage'],
      scenario: 'In the {{char}} forest',
      firstMes: 'Hi, I am {{Char}}',
    });
    const { props } = renderPage(detail(c, { nsfw: true, aiEdit: { eligible: false, reason: '' } }));
    const header = document.querySelector('header')!;
    expect(within(header).getByRole('heading').textContent).toBe('АннаV3NSFW');
    const ai = within(header).getByRole('button', { name: 'Изменить персонажа с ИИ' }) as HTMLButtonElement;
    expect(ai.disabled).toBe(true);
    expect(ai.title).toBe('ИИ-правка недоступна');
    expect([...header.querySelectorAll('button')].map((b) => b.textContent || b.title)).toEqual([
      'Назад',
      'Изменить с ИИ',
      'Редактировать',
      'Экспорт',
      'В чат',
      'Дублировать персонажа',
      'Удалить персонажа',
    ]);
    expect(document.querySelector('.character-fact-line')!.textContent).toBe('Ник: АняАвтор: kitВерсия: 2.1V3');
    expect(screen.getByText('In the \u2068Анна\u2069 forest')).toBeTruthy();
    expect(screen.getByText('Hi, I am \u2068Анна\u2069')).toBeTruthy();
    expect(screen.getByText('Переведите поля карточки на english через nano-gpt. Текст карточки уйдёт в выбранную модель.')).toBeTruthy();
    const translate = screen.getByRole('button', { name: 'Перевести на english' });
    expect(translate.className).toContain('primary');
    fireEvent.click(translate);
    expect(props.onTranslate).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Экспорт' }));
    expect(props.onExport).toHaveBeenCalledWith('original');
    // Nothing advanced: no "Дополнительно" block.
    expect(screen.queryByText('Дополнительно')).toBeNull();

    const nsfw = screen.getByRole('switch');
    expect(nsfw.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(nsfw);
    expect(props.onToggleNsfw).toHaveBeenCalledWith(false);
  });

  it('the NSFW switch stays disabled until the change has ended', async () => {
    let finish!: () => void;
    renderPage(detail(card()), { onToggleNsfw: () => new Promise<void>((r) => (finish = r)) });
    const nsfw = screen.getByRole('switch') as HTMLButtonElement;
    fireEvent.click(nsfw);
    expect(nsfw.disabled).toBe(true);
    finish();
    await waitFor(() => expect(nsfw.disabled).toBe(false));
  });

  it('greetings: number buttons select one, and the chat starts from it', () => {
    const c = card({ firstMes: 'first', alternateGreetings: ['second', 'third'] });
    const { props } = renderPage(detail(c));
    const tabs = document.querySelector('.character-greeting-tabs')!;
    expect(within(tabs as HTMLElement).getAllByRole('button').map((b) => b.textContent)).toEqual(['1', '2', '3']);
    fireEvent.click(within(tabs as HTMLElement).getByRole('button', { name: '3' }));
    expect(screen.getByText('third')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'В чат' }));
    expect(props.onStartChat).toHaveBeenCalledWith(2);
  });

  it('one greeting: no number buttons; a blank greeting says so', () => {
    renderPage(detail(card({ firstMes: '  ' })));
    expect(document.querySelector('.character-greeting-tabs')).toBeNull();
    expect(screen.getByText('Приветствие не задано.')).toBeTruthy();
  });

  it('a translated card opens on the translation and switches to the original', () => {
    const c = card({ name: 'Anna', scenario: 'A forest', personality: 'Kind' });
    const d = detail(c, { translatedLangs: ['ru'], translations: { ru: { name: 'Анна', scenario: 'Лес', personality: '  ' } } });
    const { props } = renderPage(d, { targetLang: 'ru' });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Анна');
    expect(screen.getByText('Лес')).toBeTruthy();
    expect(screen.getByText('Kind')).toBeTruthy();
    expect(screen.getByText('Показан перевод на русский. Оригинал всегда сохранён.')).toBeTruthy();
    expect(counts()).toContain('Перевод: Русский');
    expect(screen.getByRole('button', { name: 'Перевести заново' }).className).not.toContain('primary');
    fireEvent.click(screen.getByRole('button', { name: 'Экспорт' }));
    expect(props.onExport).toHaveBeenLastCalledWith('ru');

    fireEvent.click(screen.getByRole('button', { name: 'Оригинал' }));
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Anna');
    expect(screen.getByText('A forest')).toBeTruthy();
    expect(screen.getByText('Kind')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Экспорт' }));
    expect(props.onExport).toHaveBeenLastCalledWith('original');
  });

  it('a running translation shows its progress and can be cancelled', () => {
    const { rerender, props } = renderPage(detail(card()), { translating: true });
    expect(screen.getByText('Перевод…')).toBeTruthy();
    expect(screen.getByText('Подготовка…')).toBeTruthy();
    const bar = screen.getByRole('progressbar');
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('4%');
    expect((screen.getByRole('button', { name: 'Перевести только первые сообщения' }) as HTMLButtonElement).disabled).toBe(true);
    rerender(<CharacterDetailView {...props} translating progress={{ characterId: 'c1', done: 3, total: 4 }} />);
    expect(screen.getByText('3 / 4')).toBeTruthy();
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('75%');
    const cancel = screen.getByRole('button', { name: 'Отменить' });
    expect(cancel.title).toBe('Остановить перевод. Уже переведённые поля сохранятся.');
    fireEvent.click(cancel);
    expect(props.onCancelTranslate).toHaveBeenCalled();
  });

  it('chats of the character: untitled ones read "Чат", a click opens one', () => {
    const chats = [chat('x', 'Анна', { lastMessage: 'See you' }), chat('y', 'Поход в лес')];
    const { props } = renderPage(detail(card()), { chats, lastChat: chats[0] });
    expect(screen.getByText('Чаты · 2')).toBeTruthy();
    const rows = [...document.querySelectorAll('.character-chat')].map((r) => [
      r.querySelector('.character-chat-title')!.textContent,
      r.querySelector('.character-chat-last')!.textContent,
    ]);
    expect(rows).toEqual([
      ['Чат', 'See you'],
      ['Поход в лес', 'Пока без сообщений'],
    ]);
    expect(document.querySelector('.character-chat-date')!.textContent).toMatch(/^5 дек/);
    fireEvent.click(screen.getByText('Поход в лес'));
    expect(props.onOpenChat).toHaveBeenCalledWith('y');
    fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
    expect(props.onContinueChat).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Новый чат' }));
    expect(props.onStartChat).toHaveBeenCalledWith(0);
  });

  it('the advanced block: a lorebook alone shows it, closed; opened it reads the entries and the example', () => {
    const entries: LoreEntry[] = [
      { keys: ['forest', 'elf'], content: 'The {{char}} woods', enabled: true, insertionOrder: 0, name: '', comment: 'Woods' },
      { keys: [], content: '', enabled: true, insertionOrder: 1, name: '', comment: '' },
    ];
    const d = detail(card({ lore: entries, mesExample: '<START>\n{{user}}: hi', systemPrompt: 'Be {{char}}' }), {
      translatedLangs: ['en'],
      translations: { en: { 'lore:0:key:1': 'elven', 'lore:0:content': 'The {{char}} grove' } },
    });
    renderPage(d, { userName: 'Ира' });
    const toggle = screen.getByRole('button', { name: 'Дополнительно' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    expect(screen.getByText('Лорбук · 2')).toBeTruthy();
    expect([...document.querySelectorAll('.character-lore-name')].map((n) => n.textContent)).toEqual(['Woods', 'Запись 2']);
    expect([...document.querySelectorAll('.character-lore .chip')].map((n) => n.textContent)).toEqual(['forest', 'elven']);
    expect(screen.getByText('The \u2068Анна\u2069 grove')).toBeTruthy();
    expect(document.querySelector('pre.character-mono')!.textContent).toBe('— — —\n\u2068Ира\u2069: hi');
    expect(screen.getByText('Be \u2068Анна\u2069').tagName).toBe('PRE');
  });

  it('editing the original: the name cannot be emptied; only changed keys are saved', async () => {
    const c = card({ firstMes: 'one', alternateGreetings: ['two'], scenario: 'old' });
    const { props } = renderPage(detail(c));
    fireEvent.click(screen.getByRole('button', { name: 'Редактировать' }));
    expect(screen.getByText('Редактируется оригинал карточки. Перевод можно обновить кнопкой «Перевести заново».')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Назад' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('Язык карточки')).toBeNull();
    expect(screen.getByText('Описание')).toBeTruthy();

    const name = screen.getByDisplayValue('Анна');
    fireEvent.change(name, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(screen.getByRole('alert').textContent).toBe('Имя не может быть пустым');
    expect(props.onSaveFields).not.toHaveBeenCalled();

    fireEvent.change(name, { target: { value: 'Анна' } });
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    fireEvent.change(screen.getByDisplayValue('two'), { target: { value: 'TWO' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Сохранить' })).toBeNull());
    expect(props.onSaveFields).toHaveBeenCalledWith({ 'altGreeting:0': 'TWO' }, '', null);
  });

  it('an unchanged edit just ends; a failed save stays in edit mode with the error', async () => {
    const onSaveFields = vi.fn().mockRejectedValueOnce('Не удалось сохранить перевод: disk full');
    renderPage(detail(card({ scenario: 's' })), { onSaveFields });
    fireEvent.click(screen.getByRole('button', { name: 'Редактировать' }));
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    expect(onSaveFields).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Редактировать' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Редактировать' }));
    fireEvent.change(screen.getByDisplayValue('s'), { target: { value: 's2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Не удалось сохранить перевод: disk full'));
    expect((screen.getByRole('button', { name: 'Сохранить' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(screen.getByText('s')).toBeTruthy();
  });
});

describe('editing through the application', () => {
  it('changing one greeting of the shown translation sends exactly one call with its path and the language', async () => {
    const bridge = installFakeBridge();
    serveLibrary(bridge, [summary('c1', 'Анна', { translatedLangs: ['ru'] })]);
    const c = card({ name: 'Anna', firstMes: 'Hello', alternateGreetings: ['Bye', 'Later'], scenario: 'Forest' });
    const translated = detail(c, {
      translatedLangs: ['ru'],
      translations: { ru: { name: 'Анна', first_mes: 'Привет', 'altGreeting:0': 'Пока', scenario: 'Лес' } },
    });
    bridge.on('get_character', () => translated);
    bridge.on('update_character_text', () => null);
    bridge.on('rename_character', () => null);
    render(<App />);
    fireEvent.click(await screen.findByText('Анна'));
    await screen.findByText('Лес');

    fireEvent.click(screen.getByRole('button', { name: 'Редактировать' }));
    expect(
      await screen.findByText('Редактируется перевод на Русский. Оригинал карточки не изменится.', {}, { timeout: 5000 }),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    fireEvent.change(screen.getByDisplayValue('Пока'), { target: { value: 'До встречи' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await screen.findByText('Сохранено');
    const edits = bridge.calls.filter((call) => call.cmd === 'update_character_text' || call.cmd === 'rename_character');
    expect(edits).toEqual([
      { cmd: 'update_character_text', args: { id: 'c1', path: 'altGreeting:0', text: 'До встречи', lang: 'ru' } },
    ]);
  });

  it('renaming the original card uses rename, then the changed field without a language', async () => {
    const bridge = installFakeBridge();
    serveLibrary(bridge, [summary('c1', 'Анна')]);
    bridge.on('get_character', () => detail(card({ scenario: 'Лес' })));
    bridge.on('update_character_text', () => null);
    bridge.on('rename_character', () => null);
    render(<App />);
    fireEvent.click(await screen.findByText('Анна'));
    fireEvent.click(await screen.findByRole('button', { name: 'Редактировать' }));
    fireEvent.change(screen.getByDisplayValue('Анна'), { target: { value: ' Анна Мария ' } });
    fireEvent.change(screen.getByDisplayValue('Лес'), { target: { value: 'Поле' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await screen.findByText('Сохранено');
    const edits = bridge.calls.filter((call) => call.cmd === 'update_character_text' || call.cmd === 'rename_character');
    expect(edits).toEqual([
      { cmd: 'rename_character', args: { id: 'c1', name: 'Анна Мария' } },
      { cmd: 'update_character_text', args: { id: 'c1', path: 'scenario', text: 'Поле', lang: null } },
    ]);
  });
});
