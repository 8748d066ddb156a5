// The page-side bridge script itself, against a native side the test answers
// by hand: which message gets which answer, and when, is up to each test.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VennicBridge, VennicInternal } from '../src/api/bridge';
import { installFakeBridge, loadBridgeScript, REFUSED, type BridgeWindow } from './fakeBridge';

const TOKEN = 'the-token';

interface Posted {
  message: Record<string, unknown>;
  resolve: (reply: unknown) => void;
  reject: (error: unknown) => void;
}

function install() {
  const posted: Posted[] = [];
  const win: BridgeWindow = {
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    top: null,
    webkit: {
      messageHandlers: {
        vennic: {
          postMessage: (message) =>
            new Promise((resolve, reject) =>
              posted.push({ message: message as Record<string, unknown>, resolve, reject }),
            ),
        },
      },
    },
  };
  win.top = win;
  loadBridgeScript()(win, TOKEN);
  return {
    win,
    posted,
    bridge: win.__VENNIC__ as VennicBridge,
    internal: win.__VENNIC_INTERNAL__ as VennicInternal,
  };
}

/** Lets every promise callback that is ready run. */
const settle = () => new Promise((r) => setTimeout(r, 0));

function track<T>(p: Promise<T>) {
  const state: { done: boolean; value?: T; error?: unknown } = { done: false };
  p.then(
    (value) => Object.assign(state, { done: true, value }),
    (error) => Object.assign(state, { done: true, error }),
  );
  return state;
}

afterEach(() => vi.restoreAllMocks());

describe('bridge script: installation and token', () => {
  it.each<[string, (win: BridgeWindow) => void]>([
    ['a frame that is not the top window', (win) => (win.top = {})],
    ['a window without the shell handler', (win) => delete win.webkit],
  ])('does nothing in %s', (_, spoil) => {
    const win: BridgeWindow = { top: null, webkit: { messageHandlers: { vennic: { postMessage: async () => ({}) } } } };
    win.top = win;
    spoil(win);
    loadBridgeScript()(win, TOKEN);
    expect(win.__VENNIC__).toBeUndefined();
    expect(win.__VENNIC_INTERNAL__).toBeUndefined();
  });

  it('installs once, frozen and not replaceable, and a second run keeps the first', () => {
    const { win, bridge } = install();
    loadBridgeScript()(win, 'other');
    expect(win.__VENNIC__).toBe(bridge);
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(() => {
      'use strict';
      (win as { __VENNIC__: unknown }).__VENNIC__ = {};
    }).toThrow();
    expect(win.__VENNIC__).toBe(bridge);
  });

  it('sends every call and shell operation with its token, in the order made', async () => {
    const { bridge, posted } = install();
    void bridge.invoke('list_characters', { q: 'a' });
    void bridge.shell('version');
    void bridge.invoke('get_settings', undefined as unknown as Record<string, unknown>);
    expect(posted.map((p) => p.message)).toEqual([
      { kind: 'invoke', cmd: 'list_characters', args: { q: 'a' }, token: TOKEN },
      { kind: 'shell', op: 'version', args: {}, token: TOKEN },
      { kind: 'invoke', cmd: 'get_settings', args: {}, token: TOKEN },
    ]);
  });

  it('rejects with the text itself: the error answer unchanged, a refused post as its message', async () => {
    const { bridge, posted } = install();
    const failed = bridge.invoke('get_chat', {});
    const refused = bridge.invoke('get_chat', {});
    const shellFailed = bridge.shell('dialog_open', {});
    posted[0].resolve({ err: 'Чат не найден', channels: {} });
    posted[1].reject(new Error(REFUSED));
    posted[2].resolve({ err: 'no dialog' });
    await expect(failed).rejects.toBe('Чат не найден');
    await expect(refused).rejects.toBe(REFUSED);
    await expect(shellFailed).rejects.toBe('no dialog');
  });

  it('a script holding another token is refused by the native side, and the page keeps working', async () => {
    const fake = installFakeBridge();
    fake.on('get_settings', () => ({ theme: 'dark' }));
    const stranger: BridgeWindow = { top: null, webkit: { messageHandlers: { vennic: fake.native } } };
    stranger.top = stranger;
    loadBridgeScript()(stranger, 'guessed');
    await expect(stranger.__VENNIC__!.invoke('get_settings', {})).rejects.toBe(REFUSED);
    await expect(window.__VENNIC__!.invoke('get_settings', {})).resolves.toEqual({ theme: 'dark' });
    expect(fake.calls).toEqual([{ cmd: 'get_settings', args: {} }]);
  });
});

describe('bridge script: channels', () => {
  it('hands messages over in sequence order, each once, whatever order they arrive in', () => {
    const { bridge, internal } = install();
    const seen: unknown[] = [];
    const ch = bridge.channel((m) => seen.push(m));
    const other = bridge.channel(() => seen.push('other'));
    void bridge.invoke('send_message', { onEvent: ch, other });
    const id = ch.__channel;
    for (const [seq, m] of [[3, 'c'], [1, 'a'], [1, 'dup'], [0, 'zero'], [1.5, 'half'], [3, 'dup3'], [2, 'b'], [2, 'late']] as const) {
      internal.channelMessage(id, seq, m);
    }
    internal.channelMessage(999, 1, 'nobody');
    expect(seen).toEqual(['a', 'b', 'c']);
  });

  it('settles a call only after the last message its answer names, errors included', async () => {
    const { bridge, internal, posted } = install();
    const order: string[] = [];
    const ch = bridge.channel((m) => order.push(String(m)));
    const call = track(bridge.invoke('send_message', { onEvent: ch }).then((v) => order.push(`ok:${v}`)));
    internal.channelMessage(ch.__channel, 1, 'm1');
    posted[0].resolve({ ok: 'done', channels: { [ch.__channel]: 3 } });
    await settle();
    expect(call.done).toBe(false);
    internal.channelMessage(ch.__channel, 3, 'm3');
    await settle();
    expect(call.done).toBe(false);
    internal.channelMessage(ch.__channel, 2, 'm2');
    await settle();
    expect(order).toEqual(['m1', 'm2', 'm3', 'ok:done']);

    const ch2 = bridge.channel((m) => order.push(String(m)));
    const failed = bridge.invoke('regenerate', { nested: [{ onEvent: ch2 }] });
    posted[1].resolve({ err: 'Выберите модель', channels: { [ch2.__channel]: 1 } });
    await settle();
    internal.channelMessage(ch2.__channel, 1, 'e1');
    await expect(failed).rejects.toBe('Выберите модель');
    expect(order.at(-1)).toBe('e1');
  });

  it('ends a channel with its call: later messages on it are dropped', async () => {
    const { bridge, internal, posted } = install();
    const seen: unknown[] = [];
    const ch = bridge.channel((m) => seen.push(m));
    const call = bridge.invoke('send_message', { onEvent: ch });
    posted[0].resolve({ ok: null, channels: {} });
    await call;
    internal.channelMessage(ch.__channel, 1, 'after');
    expect(seen).toEqual([]);
  });

  it('a throwing receiver is reported and the messages after it still arrive', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, internal } = install();
    const seen: unknown[] = [];
    const ch = bridge.channel((m) => {
      seen.push(m);
      if (m === 1) throw new Error('receiver broke');
    });
    void bridge.invoke('x', { ch });
    internal.channelMessage(ch.__channel, 2, 2);
    internal.channelMessage(ch.__channel, 1, 1);
    expect(seen).toEqual([1, 2]);
    expect(error).toHaveBeenCalledTimes(1);
  });
});

describe('bridge script: large replies', () => {
  it('asks once for a garbage collection after a call answered a megabyte or more again, not after smaller replies', async () => {
    vi.useFakeTimers();
    try {
      const { bridge, posted } = install();
      const big = JSON.stringify({ ok: 'x'.repeat(1 << 20), channels: {} });
      const small = JSON.stringify({ ok: 'x'.repeat(1000), channels: {} });
      const answered = async (cmd: string, reply: string) => {
        const call = bridge.invoke(cmd, {});
        posted.at(-1)!.reject(new Error(reply));
        return (await call) as string;
      };
      // Each call's first large reply replaced nothing: no collection.
      expect((await answered('list_characters', big)).length).toBe(1 << 20);
      expect((await answered('list_chats', big)).length).toBe(1 << 20);
      await vi.advanceTimersByTimeAsync(1000);
      expect(posted).toHaveLength(2);
      // The answers are the replies' own values, whatever their size.
      const first = bridge.invoke('list_characters', {});
      const second = bridge.invoke('list_chats', {});
      const third = bridge.invoke('get_settings', {});
      posted[2].reject(new Error(big));
      posted[3].reject(new Error(big));
      posted[4].reject(new Error(small));
      expect(((await first) as string).length).toBe(1 << 20);
      expect(((await second) as string).length).toBe(1 << 20);
      expect(((await third) as string).length).toBe(1000);
      expect(posted).toHaveLength(5);
      await vi.advanceTimersByTimeAsync(1000);
      expect(posted.slice(5).map((p) => p.message)).toEqual([{ kind: 'collect', token: TOKEN }]);
      posted[5].reject(new Error('{}'));
      const later = bridge.invoke('get_settings', {});
      posted[6].reject(new Error(small));
      await later;
      await vi.advanceTimersByTimeAsync(1000);
      expect(posted).toHaveLength(7);
    } finally {
      vi.useRealTimers();
    }
  });

  it('settles a call with the value handed over under the number its reply names, once, after its channels', async () => {
    vi.useFakeTimers();
    try {
      const { bridge, posted, internal } = install();
      const seen: unknown[] = [];
      const ch = bridge.channel((m) => seen.push(m));
      const listed = track(bridge.invoke('list_characters', { ch }));
      const failed = track(bridge.invoke('list_chats', {}));
      internal.answer(7, { ok: ['a', 'b'], channels: { [String((ch as { __channel: number }).__channel)]: 1 } });
      internal.answer(8, { err: 'Не удалось прочитать список' });
      posted[1].reject(new Error('{"answer":8}'));
      posted[0].reject(new Error('{"answer":7}'));
      await vi.advanceTimersByTimeAsync(0);
      // The list waits for its channel's message like any reply.
      expect(listed.done).toBe(false);
      expect(failed.error).toBe('Не удалось прочитать список');
      internal.channelMessage((ch as { __channel: number }).__channel, 1, 'progress');
      await vi.advanceTimersByTimeAsync(0);
      expect(listed.value).toEqual(['a', 'b']);
      expect(seen).toEqual(['progress']);
      // Each value is taken once; a number handed nothing is a clear error.
      const again = track(bridge.invoke('list_characters', {}));
      posted.at(-1)!.reject(new Error('{"answer":7}'));
      await vi.advanceTimersByTimeAsync(1000);
      expect(again.error).toBe('bridge answer missing');
      // Handed-over replies are large ones: a call's second one asks for a collection.
      expect(posted.filter((p) => p.message.kind === 'collect')).toEqual([]);
      const third = track(bridge.invoke('list_chats', {}));
      internal.answer(9, { ok: [] });
      posted.at(-1)!.reject(new Error('{"answer":9}'));
      await vi.advanceTimersByTimeAsync(1000);
      expect(third.value).toEqual([]);
      expect(posted.filter((p) => p.message.kind === 'collect').map((p) => p.message)).toEqual([
        { kind: 'collect', token: TOKEN },
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('the fake shell answers the request like the real one', async () => {
    const fake = installFakeBridge();
    const list = Array.from({ length: 40 }, (_, i) => ({ id: `c${i}`, avatar: 'data:,' + 'x'.repeat(30_000) }));
    fake.on('list_characters', () => list);
    expect(await window.__VENNIC__!.invoke('list_characters', {})).toEqual(list);
    expect(await window.__VENNIC__!.invoke('list_characters', {})).toEqual(list);
    await vi.waitFor(() => expect(fake.collections()).toBe(1));
  });
});

describe('bridge script: events', () => {
  it('fans an event out to every listener of its name; each unsubscriber removes only its own', () => {
    const { bridge, internal } = install();
    const seen: string[] = [];
    const a = (p: unknown) => seen.push(`a:${p}`);
    const offA1 = bridge.listen('characters:changed', a);
    bridge.listen('characters:changed', a);
    bridge.listen('characters:changed', (p) => seen.push(`b:${p}`));
    bridge.listen('other', () => seen.push('other'));
    internal.event('characters:changed', 1);
    offA1();
    offA1();
    internal.event('characters:changed', 2);
    internal.event('nobody-listens', 3);
    expect(seen).toEqual(['a:1', 'a:1', 'b:1', 'a:2', 'b:2']);
  });

  it('a throwing listener is reported and the others still hear the event', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, internal } = install();
    const seen: unknown[] = [];
    bridge.listen('translate-progress', () => {
      throw new Error('listener broke');
    });
    bridge.listen('translate-progress', (p) => seen.push(p));
    internal.event('translate-progress', { done: 1 });
    expect(seen).toEqual([{ done: 1 }]);
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('a listener that unsubscribes another during the event does not stop that one this time', () => {
    const { bridge, internal } = install();
    const seen: string[] = [];
    let offB = () => {};
    bridge.listen('e', () => {
      seen.push('a');
      offB();
    });
    offB = bridge.listen('e', () => seen.push('b'));
    internal.event('e', null);
    internal.event('e', null);
    expect(seen).toEqual(['a', 'b', 'a']);
  });
});

describe('bridge script: arguments that cannot be sent', () => {
  const cyclic: Record<string, unknown> = { name: 'Ария' };
  cyclic.self = cyclic;
  const list: unknown[] = [1];
  list.push({ back: list });
  const guarded = Object.defineProperty({ shown: 1 }, 'secret', {
    enumerable: true,
    get() {
      throw new Error('no access');
    },
  });
  const refused = (path: string, reason: string) => `Вызов «save_settings» не отправлен: ${path} — ${reason}`;

  it.each<[string, Record<string, unknown>, string]>([
    ['a function', { onDone: () => {} }, refused('args.onDone', 'функция, её нельзя передать')],
    ['a Symbol deep in a list', { items: [1, { tag: Symbol('x') }] }, refused('args.items[1].tag', 'значение Symbol, его нельзя передать')],
    ['a function under a key that is no name', { 'a b': [() => {}] }, refused('args["a b"][0]', 'функция, её нельзя передать')],
    ['a getter that throws', { settings: guarded }, refused('args.settings.secret', 'значение не удалось прочитать: no access')],
    ['a cycle through an object', { chat: cyclic }, refused('args.chat.self', 'объект ссылается сам на себя')],
    ['a cycle through a list', { list }, refused('args.list[1].back', 'объект ссылается сам на себя')],
  ])('rejects at once with the place and posts nothing: %s', async (_, args, expected) => {
    const { bridge, posted } = install();
    const call = track(bridge.invoke('save_settings', args));
    await settle();
    expect(call).toEqual({ done: true, error: expected });
    expect(posted).toEqual([]);
  });

  it('a stream call and a shell operation are checked the same way', async () => {
    const { bridge, posted } = install();
    const stream = track(bridge.invoke('send_message', { chatId: 'c', onEvent: bridge.channel(() => {}), text: cyclic }));
    const op = track(bridge.shell('open_file', { filter: () => {} }));
    await settle();
    expect(stream.error).toBe('Вызов «send_message» не отправлен: args.text.self — объект ссылается сам на себя');
    expect(op.error).toBe('Вызов «open_file» не отправлен: args.filter — функция, её нельзя передать');
    expect(posted).toEqual([]);
  });

  it('sends a value shared by two branches, members left undefined and channels', async () => {
    const { bridge, posted } = install();
    const shared = { id: 'x' };
    const args = { a: shared, b: [shared, shared], gone: undefined, onEvent: bridge.channel(() => {}) };
    const call = track(bridge.invoke('save_settings', args));
    expect(posted).toHaveLength(1);
    expect(posted[0].message.args).toBe(args);
    posted[0].reject(new Error(JSON.stringify({ ok: 'fine' })));
    await settle();
    expect(call).toEqual({ done: true, value: 'fine' });
  });
});
