import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatDetail, Message } from '../src/api/types';
import ChatPane, { type ChatPaneProps } from '../src/screens/chats/ChatPane';
import { detail, message, paneProps } from './chatFixtures';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const NOW = new Date('2026-06-10T12:00:00Z');

/** Runs due timers and animation frames and lets promise callbacks settle. */
const settle = () => act(() => vi.advanceTimersByTimeAsync(20));

let bridge: FakeBridge;
/** What the fake back end holds for the chat; `get_chat` answers it. */
let stored: Message[];
let chat: ChatDetail;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  bridge = installFakeBridge();
  stored = [message('assistant', 'Привет, путник.', 'g1'), message('user', 'Здравствуй', 'u1'), message('assistant', 'Садись.', 'a1')];
  chat = detail(stored);
  bridge.on('get_chat', () => ({ ...chat, messages: stored }));
});
afterEach(() => {
  vi.useRealTimers();
});

function renderPane(over: Partial<ChatPaneProps> = {}) {
  const props = paneProps(chat, over);
  return { ...render(<ChatPane {...props} />), props };
}

const composer = () => screen.getByPlaceholderText('Написать \u2068Анна\u2069…') as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(composer(), { target: { value: text } });
const pressEnter = (shiftKey = false) => fireEvent.keyDown(composer(), { key: 'Enter', shiftKey });
const streamingRow = () => document.querySelector('.msg-streaming .msg-bubble');
const bubbles = () => Array.from(document.querySelectorAll('.msg:not(.msg-streaming) .msg-bubble')).map((b) => b.textContent);
const errorBar = () => screen.queryByRole('alert');
const cmds = () => bridge.calls.map((c) => c.cmd);

async function sendAndHold(text: string, cmd = 'send_message') {
  const held = bridge.defer(cmd);
  type(text);
  pressEnter();
  const args = await held.started;
  return { held, channel: args.onEvent, args };
}

describe('sending and the stream', () => {
  it('shows deltas in send order, each once, however the channel delivers them', async () => {
    const { props } = renderPane();
    const { held, channel, args } = await sendAndHold('  Расскажи историю \u0085');
    expect(args).toMatchObject({ chatId: 'h1', text: 'Расскажи историю' });
    expect(bubbles().at(-1)).toBe('Расскажи историю');
    expect(composer().value).toBe('');
    await settle();
    expect(streamingRow()?.textContent).toContain('печатает…');

    held.send(channel, 3, { type: 'delta', text: ' три' });
    held.send(channel, 2, { type: 'delta', text: ' два' });
    await settle();
    expect(streamingRow()?.textContent).toContain('печатает…');
    held.send(channel, 1, { type: 'delta', text: 'Раз' });
    held.send(channel, 2, { type: 'delta', text: ' два' });
    await settle();
    expect(streamingRow()?.textContent).toBe('Раз два три');

    stored = [...stored, message('user', 'Расскажи историю'), message('assistant', 'Раз два три', 'a2')];
    held.send(channel, 4, { type: 'done', message: stored.at(-1) });
    held.send(channel, 5, { type: 'cancelled' });
    held.answer(null);
    await settle();
    expect(streamingRow()).toBeNull();
    expect(bubbles().slice(-2)).toEqual(['Расскажи историю', 'Раз два три']);
    // "done", "cancelled" and the answer end the stream once.
    expect(cmds().filter((c) => c === 'get_chat')).toHaveLength(1);
    expect(props.onChatsChanged).toHaveBeenCalledTimes(1);
  });

  it('ends a stream whose call answers without any event', async () => {
    const { props } = renderPane();
    bridge.on('send_message', () => null);
    type('Привет');
    pressEnter();
    await settle();
    expect(streamingRow()).toBeNull();
    expect(cmds()).toEqual(['send_message', 'get_chat']);
    expect(props.onChatsChanged).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Отправить' })).toBeTruthy();
  });

  it('sends nothing for blanks in the back end\'s sense, and Shift+Enter keeps typing', async () => {
    renderPane();
    type(' \u0085\u00a0\u3000');
    pressEnter();
    expect(pressEnter(true)).toBe(true); // not prevented: the line break goes in
    await settle();
    expect(cmds()).toEqual([]);
    expect((screen.getByRole('button', { name: 'Отправить' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a late closing event of an ended stream leaves the next request streaming', async () => {
    renderPane();
    const first = await sendAndHold('Первое');
    first.held.send(first.channel, 1, { type: 'delta', text: 'Ответ' });
    first.held.send(first.channel, 2, { type: 'done', message: message('assistant', 'Ответ') });
    await settle();
    expect(streamingRow()).toBeNull();

    const second = await sendAndHold('Второе');
    await settle();
    expect(streamingRow()).not.toBeNull();
    // The first call's "cancelled" arrives only now.
    first.held.send(first.channel, 3, { type: 'cancelled' });
    first.held.answer(null);
    await settle();
    expect(streamingRow()).not.toBeNull();
    expect(cmds().filter((c) => c === 'get_chat')).toHaveLength(1);

    second.held.send(second.channel, 1, { type: 'delta', text: 'Ещё' });
    await settle();
    expect(streamingRow()?.textContent).toBe('Ещё');
  });

  it('keeps the streamed text as a message when the re-read fails', async () => {
    renderPane();
    const { held, channel } = await sendAndHold('Привет');
    held.send(channel, 1, { type: 'delta', text: 'Часть ответа' });
    bridge.on('get_chat', () => {
      throw 'Чат не найден';
    });
    held.send(channel, 2, { type: 'done', message: message('assistant', 'Часть ответа') });
    await settle();
    expect(errorBar()?.textContent).toContain('Чат не найден');
    expect(bubbles().at(-1)).toBe('Часть ответа');
  });
});

describe('stop', () => {
  it.each([
    ['before the first delta', [] as string[], [{ type: 'cancelled' }]],
    ['after text arrived', ['Часть'], [{ type: 'done', message: null }, { type: 'cancelled' }]],
  ])('%s asks the back end to cancel and the stream ends on its events', async (_name, deltas, closing) => {
    renderPane();
    const { held, channel } = await sendAndHold('Начни');
    bridge.on('cancel_generation', () => null);
    deltas.forEach((text, i) => held.send(channel, i + 1, { type: 'delta', text }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Остановить' }));
    await settle();
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'cancel_generation', args: { chatId: 'h1' } });
    expect(streamingRow()).not.toBeNull(); // stopping changes nothing by itself

    stored = [...stored, message('user', 'Начни'), ...deltas.map((t) => message('assistant', t))];
    closing.forEach((event, i) => held.send(channel, deltas.length + i + 1, event));
    held.answer(null);
    await settle();
    expect(streamingRow()).toBeNull();
    expect(bubbles().slice(-1 - deltas.length)).toEqual(['Начни', ...deltas]);
  });
});

describe('errors and retry', () => {
  it('shows an error event\'s text; retry regenerates the last reply', async () => {
    renderPane();
    const { held, channel } = await sendAndHold('Привет');
    held.send(channel, 1, { type: 'error', message: 'Неверный API-ключ nano-gpt (HTTP 401)' });
    held.answer(null);
    await settle();
    expect(errorBar()?.textContent).toContain('Неверный API-ключ nano-gpt (HTTP 401)');

    bridge.on('regenerate', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === 'regenerate')?.args).toMatchObject({ chatId: 'h1' });
    expect(errorBar()).toBeNull();
  });

  it('retries a failed continue as a continue', async () => {
    renderPane();
    const held = bridge.defer('continue_reply');
    fireEvent.click(screen.getByRole('button', { name: /Продолжить/ }));
    const { onEvent } = await held.started;
    held.send(onEvent, 1, { type: 'error', message: 'Соединение прервано: timeout' });
    held.answer(null);
    await settle();
    bridge.on('continue_reply', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await settle();
    expect(cmds().filter((c) => c === 'continue_reply')).toHaveLength(2);
  });

  it('retries a rejected send as a send, unless the text was stored: then it only generates', async () => {
    renderPane();
    bridge.on('send_message', () => {
      throw 'Не удалось открыть базу данных: busy';
    });
    type('Привет');
    pressEnter();
    await settle();
    expect(errorBar()?.textContent).toContain('Не удалось открыть базу данных: busy');
    expect(streamingRow()).toBeNull();

    // Not stored: sent again.
    bridge.on('send_message', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === 'send_message').map((c) => c.args.text)).toEqual(['Привет', 'Привет']);

    // Stored before the failure: the retry asks only for the reply.
    bridge.on('send_message', () => {
      throw 'Ошибка';
    });
    type('Ещё раз');
    pressEnter();
    await settle();
    stored = [...stored, message('user', 'Ещё раз')];
    bridge.on('regenerate', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await settle();
    expect(cmds().filter((c) => c === 'send_message')).toHaveLength(3);
    expect(cmds().at(-2)).toBe('regenerate');
  });

  it('hides the error bar with its cross', async () => {
    renderPane();
    bridge.on('send_message', () => {
      throw 'Ошибка';
    });
    type('x');
    pressEnter();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть' }));
    expect(errorBar()).toBeNull();
  });
});

describe('message actions', () => {
  const button = (messageId: string, name: RegExp) => {
    const row = document.querySelector(`[data-message-id="${messageId}"]`)!;
    return Array.from(row.querySelectorAll('button')).find((b) => name.test(b.title))!;
  };
  const press = (el: Element) => {
    fireEvent.pointerDown(el);
    fireEvent.click(el);
  };

  it('arms delete on the first click, disarms on a press elsewhere, deletes on the second', async () => {
    const { props } = renderPane();
    bridge.on('delete_message', () => null);
    press(button('u1', /Удалить/));
    const armed = button('u1', /Нажмите ещё раз, чтобы удалить/);
    expect(armed.getAttribute('data-armed-action')).toBe('delete:u1');
    fireEvent.pointerDown(document.body);
    expect(button('u1', /^Удалить$/).getAttribute('data-armed-action')).toBeNull();

    press(button('u1', /Удалить/));
    press(button('u1', /Нажмите ещё раз/));
    await settle();
    expect(bridge.calls).toContainEqual({ cmd: 'delete_message', args: { chatId: 'h1', messageId: 'u1' } });
    expect(bubbles()).toEqual(['Привет, путник.', 'Садись.']);
    expect(props.onChatsChanged).toHaveBeenCalled();
  });

  it('arming another action moves the arm; regenerating from a user message keeps it', async () => {
    renderPane();
    press(button('a1', /Перегенерировать с этого места/));
    press(button('u1', /Перегенерировать ответ/));
    expect(document.querySelectorAll('[data-armed-action]')).toHaveLength(1);
    const held = bridge.defer('regenerate_message');
    press(button('u1', /Нажмите ещё раз, чтобы перегенерировать/));
    const args = await held.started;
    expect(args).toMatchObject({ chatId: 'h1', messageId: 'u1' });
    expect(bubbles()).toEqual(['Привет, путник.', 'Здравствуй']);
  });

  it('regenerating from an assistant message drops it and what follows', async () => {
    renderPane();
    const held = bridge.defer('regenerate_message');
    press(button('a1', /Перегенерировать с этого места/));
    press(button('a1', /Нажмите ещё раз/));
    await held.started;
    expect(bubbles()).toEqual(['Привет, путник.', 'Здравствуй']);
  });

  it('edits in place: blank keeps the editor with an error, Ctrl+Enter saves the trimmed text', async () => {
    const { props } = renderPane();
    fireEvent.click(button('u1', /Редактировать/));
    const editor = document.querySelector('.msg-editor textarea') as HTMLTextAreaElement;
    expect(editor.value).toBe('Здравствуй');
    expect(editor.rows).toBe(3);
    expect(document.querySelector('.msg-editor-hint')!.textContent).toBe('Ctrl+Enter сохранить · Esc отмена');
    fireEvent.change(editor, { target: { value: '  \u0085 ' } });
    fireEvent.keyDown(editor, { key: 'Enter', ctrlKey: true });
    expect(errorBar()?.textContent).toContain('Сообщение не может быть пустым');
    expect(document.querySelector('.msg-editor')).not.toBeNull();

    bridge.on('update_message', (a) => ({ ...message('user', a.content as string, 'u1') }));
    fireEvent.change(editor, { target: { value: ' Добрый вечер \n' } });
    fireEvent.keyDown(editor, { key: 'Enter', ctrlKey: true });
    await settle();
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'update_message', args: { chatId: 'h1', messageId: 'u1', content: 'Добрый вечер' } });
    expect(document.querySelector('.msg-editor')).toBeNull();
    expect(bubbles()[1]).toBe('Добрый вечер');
    expect(props.onChatsChanged).toHaveBeenCalled();
  });
});

describe('drafts', () => {
  it('keeps the typed text per chat and removes it when blank or sent', async () => {
    const first = renderPane();
    type('Черновик ');
    expect(localStorage.getItem('vennic:draft:h1')).toBe('Черновик ');
    first.unmount();

    chat = detail(stored, { chat: { id: 'h2' } });
    const second = renderPane();
    expect(composer().value).toBe('');
    type('Другой');
    second.unmount();

    chat = detail(stored);
    renderPane();
    expect(composer().value).toBe('Черновик ');
    type('   ');
    expect(localStorage.getItem('vennic:draft:h1')).toBeNull();
    type('Отправлю');
    bridge.on('send_message', () => null);
    pressEnter();
    await settle();
    expect(localStorage.getItem('vennic:draft:h1')).toBeNull();
    expect(localStorage.getItem('vennic:draft:h2')).toBe('Другой');
  });
});

describe('long chats', () => {
  it('render their latest messages first and earlier ones as the list nears its top', () => {
    stored = Array.from({ length: 150 }, (_, i) => message(i % 2 ? 'assistant' : 'user', `Сообщение ${i}`, `x${i}`));
    chat = detail(stored);
    renderPane();
    expect(bubbles()).toHaveLength(16);
    expect(bubbles().at(-1)).toBe('Сообщение 149');
    fireEvent.scroll(document.querySelector('.chat-list')!);
    expect(bubbles()).toHaveLength(32);
    expect(bubbles()[0]).toBe('Сообщение 118');
    for (let i = 0; i < 10; i++) fireEvent.scroll(document.querySelector('.chat-list')!);
    expect(bubbles()).toHaveLength(150);
    expect(bubbles()[0]).toBe('Сообщение 0');
  });

  it('draw a step of long replies as few messages', () => {
    stored = Array.from({ length: 12 }, (_, i) => message('assistant', `${i} ${'слово '.repeat(300)}`, `y${i}`));
    chat = detail(stored);
    renderPane();
    // 1,800 characters each: the third one reaches a step's 4,000.
    expect(bubbles()).toHaveLength(3);
    fireEvent.scroll(document.querySelector('.chat-list')!);
    expect(bubbles()).toHaveLength(6);
  });
});

describe('a flood and long texts', () => {
  it('draws a flood of deltas once per frame, an over-long paragraph as plain pieces', async () => {
    renderPane();
    const { held, channel } = await sendAndHold('Говори');
    for (let i = 1; i <= 3000; i++) held.send(channel, i, { type: 'delta', text: 'слово ' });
    expect(streamingRow()?.textContent).toContain('печатает…');
    await settle();
    const row = streamingRow()!;
    expect(row.textContent).toBe('слово '.repeat(3000));
    const pieces = row.querySelectorAll('.stream-plain .stream-plain-piece');
    expect(pieces.length).toBeGreaterThan(10);
    for (const piece of pieces) expect(piece.textContent!.length).toBeLessThanOrEqual(1000);
  });

  it('draws a stored reply longer than a step a few blocks per frame', async () => {
    const long = Array.from({ length: 30 }, (_, i) => `Абзац ${i}: ${'дорога '.repeat(70).trim()}`).join('\n\n');
    stored = [message('user', 'Расскажи', 'u1'), message('assistant', long, 'a1')];
    chat = detail(stored);
    renderPane();
    const paragraphs = () => document.querySelectorAll('.msg-assistant .msg-bubble p').length;
    expect(paragraphs()).toBeGreaterThan(0);
    expect(paragraphs()).toBeLessThan(30);
    for (let i = 0; i < 10; i++) await settle();
    expect(paragraphs()).toBe(30);
    expect(bubbles().at(-1)).toBe(long.replace(/\n\n/g, ''));
  });
});

describe('pinned to the end', () => {
  /** Gives the list a layout: its content height, view height and scroll position. */
  function layout(list: HTMLElement, size: { content: number; view: number }) {
    Object.defineProperty(list, 'scrollHeight', { configurable: true, get: () => size.content });
    Object.defineProperty(list, 'clientHeight', { configurable: true, get: () => size.view });
  }

  it('keeps every drawn message of a long chat through a reply and its re-read', async () => {
    stored = Array.from({ length: 150 }, (_, i) => message(i % 2 ? 'assistant' : 'user', `Сообщение ${i}`, `x${i}`));
    chat = detail(stored);
    renderPane();
    expect(bubbles()).toHaveLength(16);
    const { held, channel } = await sendAndHold('Ещё');
    expect(bubbles()).toHaveLength(17);
    stored = [...stored, message('user', 'Ещё', 'x150'), message('assistant', 'Ответ', 'x151')];
    held.send(channel, 1, { type: 'delta', text: 'Ответ' });
    held.send(channel, 2, { type: 'done', message: stored.at(-1) });
    await settle();
    expect(bubbles()).toHaveLength(18);
    expect(bubbles()[0]).toBe('Сообщение 134');
  });

  it('follows content that grew under a pinned list; only scrolling up unpins', async () => {
    renderPane();
    const list = document.querySelector('.chat-list') as HTMLElement;
    const size = { content: 2000, view: 500 };
    layout(list, size);
    list.scrollTop = 1500;
    fireEvent.scroll(list);
    // The end of a reply: the content grew above and below, the position stayed.
    size.content = 2140;
    fireEvent.scroll(list);
    expect(list.scrollTop).toBe(2140);
    await settle();
    expect(screen.queryByRole('button', { name: 'К последнему сообщению' })).toBeNull();

    list.scrollTop = 1200;
    fireEvent.scroll(list);
    await settle();
    expect(screen.getByRole('button', { name: 'К последнему сообщению' })).toBeTruthy();
    size.content = 2400;
    fireEvent.scroll(list);
    expect(list.scrollTop).toBe(1200);
  });
});

describe('setup notice', () => {
  it('replaces the composer and the tools when the chat cannot generate', () => {
    const { props } = renderPane({ chatReady: false });
    expect(screen.queryByPlaceholderText('Написать \u2068Анна\u2069…')).toBeNull();
    expect(screen.queryByRole('button', { name: /Подсказать/ })).toBeNull();
    expect(screen.getByText('Чат не настроен')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Настройки' }));
    expect(props.onOpenSettings).toHaveBeenCalled();
  });
});
