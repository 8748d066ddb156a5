import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatDetail } from '../src/api/types';
import ChatPane, { type ChatPaneProps } from '../src/screens/chats/ChatPane';
import ChatSettingsDialog from '../src/screens/chats/ChatSettingsDialog';
import { chatSettings, detail, globalSettings, message, paneProps } from './chatFixtures';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const settle = () => act(() => vi.advanceTimersByTimeAsync(20));

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-06-10T12:00:00Z') });
  localStorage.clear();
  bridge = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
});

function renderPane(chat: ChatDetail, over: Partial<ChatPaneProps> = {}) {
  const props = paneProps(chat, over);
  return { ...render(<ChatPane {...props} />), props };
}

const greetingOnly = (index = 0) =>
  detail([message('assistant', `Приветствие №${index + 1}`, 'g')], {
    character: { greetingCount: 3 },
    chat: { greetingIndex: index },
  });

describe('greeting switcher', () => {
  beforeEach(() => {
    bridge.on('set_chat_greeting', (a) => greetingOnly(a.greetingIndex as number));
  });

  it.each([
    ['Предыдущее приветствие', 0, 2],
    ['Следующее приветствие', 0, 1],
    ['Следующее приветствие', 2, 0],
    ['Предыдущее приветствие', 1, 0],
  ])('%s from index %d chooses %d', async (button, from, to) => {
    const { props } = renderPane(greetingOnly(from));
    expect(screen.getByText(`Приветствие ${from + 1} из 3`)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await settle();
    expect(bridge.calls).toEqual([{ cmd: 'set_chat_greeting', args: { chatId: 'h1', greetingIndex: to } }]);
    expect(screen.getByText(`Приветствие ${to + 1} из 3`)).toBeTruthy();
    expect(screen.getByText(`Приветствие №${to + 1}`)).toBeTruthy();
    expect(props.onChatsChanged).toHaveBeenCalledTimes(1);
  });

  it('the menu lists every greeting; the current one sends nothing', async () => {
    renderPane(greetingOnly(0));
    fireEvent.click(screen.getByRole('button', { name: /Приветствие 1 из 3/ }));
    const items = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual(['Приветствие 1', 'Приветствие 2', 'Приветствие 3']);
    fireEvent.click(items[0]);
    await settle();
    expect(bridge.calls).toEqual([]);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('is shown only for a chat holding just its greeting, of a character with several', () => {
    const { unmount } = renderPane(detail([message('assistant', 'x')], { character: { greetingCount: 1 } }));
    expect(screen.queryByRole('button', { name: 'Следующее приветствие' })).toBeNull();
    unmount();
    renderPane(detail([message('assistant', 'x'), message('user', 'y')], { character: { greetingCount: 3 } }));
    expect(screen.queryByRole('button', { name: 'Следующее приветствие' })).toBeNull();
  });

  it('shows a refusal in the error bar', async () => {
    bridge.on('set_chat_greeting', () => {
      throw 'Это приветствие пустое';
    });
    renderPane(greetingOnly(0));
    fireEvent.click(screen.getByRole('button', { name: 'Следующее приветствие' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Это приветствие пустое');
    expect(screen.getByText('Приветствие 1 из 3')).toBeTruthy();
  });
});

describe('reply length', () => {
  const chat = () => detail([message('assistant', 'Привет')], { settings: { replyLength: 'long', authorNote: 'Ночь.' } });
  const lengthButton = () => screen.getByRole('button', { name: /^Длина:/ });

  it('stores the whole chat settings with the new length, then reads list and chat again', async () => {
    bridge.on('update_chat_settings', () => null);
    const { props } = renderPane(chat());
    expect(lengthButton().textContent).toBe('Длина: Длинно');
    fireEvent.click(lengthButton());
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Коротко/ }));
    expect(lengthButton().textContent).toBe('Длина: Коротко');
    await settle();
    expect(bridge.calls).toEqual([
      { cmd: 'update_chat_settings', args: { chatId: 'h1', settings: chatSettings({ replyLength: 'short', authorNote: 'Ночь.' }) } },
    ]);
    expect(props.onChatsChanged).toHaveBeenCalled();
    expect(props.onChatUpdated).toHaveBeenCalled();
  });

  it('rolls back and shows the error when storing fails; the current length sends nothing', async () => {
    bridge.on('update_chat_settings', () => {
      throw 'Не удалось сохранить настройки чата: disk full';
    });
    renderPane(chat());
    fireEvent.click(lengthButton());
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Длинно/ }));
    expect(screen.queryByRole('menu')).toBeNull();
    await settle();
    expect(bridge.calls).toEqual([]);

    fireEvent.click(lengthButton());
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Без ограничений/ }));
    await settle();
    expect(lengthButton().textContent).toBe('Длина: Длинно');
    expect(screen.getByRole('alert').textContent).toContain('disk full');
  });

  it('labels a stored length it does not know as "Обычно"', () => {
    renderPane(detail([message('assistant', 'x')], { settings: { replyLength: 'epic' } }));
    expect(lengthButton().textContent).toBe('Длина: Обычно');
  });
});

describe('suggestions', () => {
  const open = () => fireEvent.click(screen.getByRole('button', { name: 'Подсказать' }));
  const labels = () => within(screen.getByRole('menu')).getAllByRole('menuitem').map((i) => i.querySelector('.chat-menu-label')!.textContent);

  it('offers the NSFW group only for an NSFW character and "improve" only with a draft', () => {
    const { unmount } = renderPane(detail([message('assistant', 'x')]));
    open();
    expect(labels()).toEqual(['Обычный ответ', 'Романтика', 'Флирт', 'Шантаж', 'Вопросы']);
    unmount();

    renderPane(detail([message('assistant', 'x')], { character: { nsfw: true } }));
    fireEvent.change(screen.getByPlaceholderText('Написать \u2068Анна\u2069…'), { target: { value: 'мой черновик' } });
    open();
    expect(labels()).toEqual([
      'Обычный ответ', 'Романтика', 'Флирт', 'Шантаж', 'Вопросы',
      'Страстный18+', 'Извращённый18+', 'Доминантный18+', 'Улучшить сообщение',
    ]);
    expect(within(screen.getByRole('group', { name: 'Варианты 18+' })).getAllByRole('menuitem')).toHaveLength(3);
  });

  it.each([
    [1, 'Флирт · 1 вариант'],
    [3, 'Флирт · 3 варианта'],
    [4, 'Флирт · 4 варианта'],
  ])('shows %d variants with the count in agreement, and a pick fills the composer', async (n, head) => {
    const variants = ['Первый', 'Второй', 'Третий', 'Четвёртый'].slice(0, n);
    bridge.on('suggest_replies', () => variants);
    renderPane(detail([message('assistant', 'x')]));
    open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Флирт/ }));
    await settle();
    expect(bridge.calls).toEqual([{ cmd: 'suggest_replies', args: { chatId: 'h1', category: 'seductive', draft: null } }]);
    expect(document.querySelector('.suggest-panel-head')!.textContent).toBe(head);
    fireEvent.click(screen.getByRole('button', { name: /Первый/ }));
    await settle();
    const field = screen.getByPlaceholderText('Написать \u2068Анна\u2069…') as HTMLTextAreaElement;
    expect(field.value).toBe('Первый');
    expect(document.activeElement).toBe(field);
    expect(document.querySelector('.suggest-panel')).toBeNull();
  });

  it('sends the draft for "improve" and shows a failure in the panel', async () => {
    bridge.on('suggest_replies', () => {
      throw 'Модель не вернула варианты. Попробуйте ещё раз.';
    });
    renderPane(detail([message('assistant', 'x')]));
    fireEvent.change(screen.getByPlaceholderText('Написать \u2068Анна\u2069…'), { target: { value: ' черновик ' } });
    open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Улучшить сообщение/ }));
    expect(screen.getByText('Генерирую варианты…')).toBeTruthy();
    await settle();
    expect(bridge.calls[0].args).toEqual({ chatId: 'h1', category: 'improve', draft: ' черновик ' });
    expect(document.querySelector('.suggest-panel')!.textContent).toContain('Улучшение сообщения');
    expect(document.querySelector('.suggest-panel')!.textContent).toContain('Модель не вернула варианты. Попробуйте ещё раз.');
  });
});

describe('backdrop control', () => {
  it('toggles and offers its settings while the pointer rests on it', () => {
    const onBackdropChange = vi.fn();
    renderPane(detail([message('assistant', 'x')], { character: { avatar: 'data:image/png;base64,AAAA' } }), {
      backdrop: { enabled: true, opacity: 0.6, blur: 9, fade: true },
      onBackdropChange,
    });
    const button = screen.getByRole('button', { name: 'Скрыть фон персонажа' });
    fireEvent.click(button);
    expect(onBackdropChange).toHaveBeenLastCalledWith({ enabled: false });
    fireEvent.mouseEnter(button.parentElement!);
    expect(screen.getByText('60%')).toBeTruthy();
    expect(screen.getByText('9 px')).toBeTruthy();
    fireEvent.change(screen.getAllByRole('slider')[0], { target: { value: '25' } });
    expect(onBackdropChange).toHaveBeenLastCalledWith({ opacity: 0.25 });
    fireEvent.click(screen.getByRole('switch'));
    expect(onBackdropChange).toHaveBeenLastCalledWith({ fade: false });
  });

  it('is disabled without a picture', () => {
    renderPane(detail([message('assistant', 'x')]));
    expect((screen.getByRole('button', { name: 'Скрыть фон персонажа' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('chat settings', () => {
  it('restarts after the native question, then reads the chat again', async () => {
    bridge.onShell('dialog_confirm', () => true);
    bridge.on('reset_chat', () => null);
    bridge.on('get_chat', () => detail([message('assistant', 'Привет')]));
    const { props } = renderPane(detail([message('assistant', 'Привет'), message('user', 'Пока')]));
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Настройки чата' }).parentElement!);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Начать чат заново' }));
    await settle();
    expect(bridge.shellCalls[0]).toEqual({
      op: 'dialog_confirm',
      args: {
        message: 'Начать чат заново? Все сообщения, кроме первого, будут удалены.',
        title: 'Начать чат заново',
        kind: 'warning',
        okLabel: 'Начать заново',
        cancelLabel: 'Отмена',
      },
    });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['reset_chat', 'get_chat']);
    expect(screen.queryByText('Пока')).toBeNull();
    expect(props.onChatUpdated).toHaveBeenCalled();
    expect(props.onChatsChanged).toHaveBeenCalled();
  });

  it('declined, nothing is reset', async () => {
    bridge.onShell('dialog_confirm', () => false);
    renderPane(detail([message('assistant', 'Привет'), message('user', 'Пока')]));
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Настройки чата' }).parentElement!);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Начать чат заново' }));
    await settle();
    expect(bridge.calls).toEqual([]);
  });

  it('saves the dialog through the pane, which closes it and reloads the chat', async () => {
    bridge.on('update_chat_settings', () => null);
    const { props } = renderPane(detail([message('assistant', 'x')], { settings: { model: 'a/b' } }), {
      models: [{ id: 'a/b', ownedBy: '' }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Настройки чата' }));
    const dialog = screen.getByRole('dialog', { name: 'Настройки чата' });
    fireEvent.click(within(dialog).getByRole('tab', { name: 'Чат' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Длинно' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(bridge.calls).toEqual([
      { cmd: 'update_chat_settings', args: { chatId: 'h1', settings: chatSettings({ model: 'a/b', replyLength: 'long' }) } },
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(props.onChatUpdated).toHaveBeenCalled();
  });
});

describe('chat settings dialog', () => {
  const renderDialog = (onSave = vi.fn(async () => {}), over: Partial<Parameters<typeof ChatSettingsDialog>[0]> = {}) => {
    const props = {
      settings: chatSettings({ model: 'x/y', replyLength: 'long', maxTokens: 512, userName: 'Лис', authorNote: 'Дождь.' }),
      profile: globalSettings({ userName: 'Макс', userAge: '', userDescription: '' }),
      models: [] as { id: string; ownedBy: string }[],
      modelsLoading: false,
      onRefreshModels: vi.fn(),
      onClose: vi.fn(),
      onSave,
      ...over,
    };
    render(<ChatSettingsDialog {...props} />);
    return props;
  };

  it('asks for the models when it opens with none, and shows the global profile as placeholders', () => {
    const props = renderDialog();
    expect(props.onRefreshModels).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('tab', { name: 'Профиль' }));
    expect(screen.getByPlaceholderText('Как в профиле: Макс')).toBeTruthy();
    expect(screen.getAllByPlaceholderText('Как в профиле')).toHaveLength(2);
  });

  it('"Сбросить" then "Сохранить" stores the reset values; unshown keys pass through otherwise', async () => {
    const onSave = vi.fn(async () => {});
    renderDialog(onSave);
    fireEvent.change(screen.getByPlaceholderText(/Например: Персонаж заикается/), { target: { value: 'Туман.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(onSave).toHaveBeenLastCalledWith(
      chatSettings({ model: 'x/y', replyLength: 'long', maxTokens: 512, userName: 'Лис', authorNote: 'Туман.' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Сбросить' }));
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(onSave).toHaveBeenLastCalledWith(chatSettings());
  });

  it('keeps the edits and shows the failure in its footer', async () => {
    const onSave = vi.fn(async () => {
      throw 'Не удалось сохранить настройки чата: busy';
    });
    const props = renderDialog(onSave);
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
    await settle();
    expect(screen.getByText('Не удалось сохранить настройки чата: busy')).toBeTruthy();
    expect(props.onClose).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Сохранить' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('picks a model through the picker; "Как в настройках" empties it', () => {
    const onSave = vi.fn(async () => {});
    renderDialog(onSave, { models: [{ id: 'x/y', ownedBy: '' }, { id: 'z/w', ownedBy: '' }] });
    fireEvent.click(screen.getByRole('tab', { name: 'Модель' }));
    expect(screen.getByText('Пусто — используется модель из общих настроек.')).toBeTruthy();
    const field = screen.getByRole('combobox') as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.mouseDown(screen.getByRole('option', { name: /z\/w/ }));
    expect(field.value).toBe('z/w');
    fireEvent.click(screen.getByRole('button', { name: 'Как в настройках' }));
    expect(field.value).toBe('');
    expect(field.placeholder).toBe('Как в настройках');
  });

  it('describes the current length with the token note', () => {
    renderDialog();
    expect(screen.getByText('200–300 слов. Лимит токенов подбирается автоматически с запасом.')).toBeTruthy();
  });

  it('closes on Escape and on a press on the dimmed area', () => {
    const props = renderDialog();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.overlay')!);
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});
