import { beforeEach, describe, expect, it } from 'vitest';
import {
  streamContinueReply,
  streamRegenerate,
  streamRegenerateMessage,
  streamSendMessage,
  type StreamHandler,
} from '../src/api/client';
import type { Message, StreamEvent } from '../src/api/types';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const LOCKED = 'Приложение заблокировано. Введите PIN.';
const message: Message = { id: 'm2', role: 'assistant', content: 'Привет!', createdAt: '2025-01-01T00:00:00+00:00' };

type Row = [cmd: string, start: (onEvent: StreamHandler) => Promise<null>, args: Record<string, unknown>];
const rows: Row[] = [
  ['send_message', (h) => streamSendMessage('h1', 'Привет', h), { chatId: 'h1', text: 'Привет' }],
  ['regenerate', (h) => streamRegenerate('h1', h), { chatId: 'h1' }],
  ['continue_reply', (h) => streamContinueReply('h1', h), { chatId: 'h1' }],
  ['regenerate_message', (h) => streamRegenerateMessage('h1', 'm1', h), { chatId: 'h1', messageId: 'm1' }],
];

describe('reply streams', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it.each(rows)('%s gets its arguments and a fresh channel under onEvent', async (cmd, start, args) => {
    bridge.on(cmd, (sent, backEnd) => {
      backEnd.send(sent.onEvent, 1, { type: 'delta', text: 'При' });
      backEnd.send(sent.onEvent, 2, { type: 'done', message });
      return null;
    });
    const events: StreamEvent[] = [];
    await expect(start((e) => events.push(e))).resolves.toBeNull();
    await start(() => {});

    const [first, second] = bridge.calls;
    expect(first.cmd).toBe(cmd);
    expect(first.args).toEqual({ ...args, onEvent: { __channel: expect.any(Number) } });
    expect(second.args.onEvent).not.toEqual(first.args.onEvent);
    expect(events).toEqual([{ type: 'delta', text: 'При' }, { type: 'done', message }]);
  });

  it('hands out-of-order and late events to the handler in order, all before it resolves', async () => {
    const sequence: StreamEvent[] = [
      { type: 'delta', text: 'Раз' },
      { type: 'delta', text: ', два' },
      { type: 'done', message },
      { type: 'cancelled' },
    ];
    bridge.on('send_message', (sent, backEnd) => {
      backEnd.send(sent.onEvent, 3, sequence[2]);
      backEnd.send(sent.onEvent, 1, sequence[0], 15);
      backEnd.send(sent.onEvent, 4, sequence[3], 5);
      backEnd.send(sent.onEvent, 2, sequence[1], 25);
      return null;
    });
    const seen: string[] = [];
    await streamSendMessage('h1', 'Начни', (e) => seen.push(JSON.stringify(e)));
    seen.push('resolved');
    expect(seen).toEqual([...sequence.map((e) => JSON.stringify(e)), 'resolved']);
  });

  it('passes a generation failure on as an error event and then resolves', async () => {
    bridge.on('regenerate', (sent, backEnd) => {
      backEnd.send(sent.onEvent, 1, { type: 'error', message: 'Выберите модель для чата в настройках' });
      return null;
    });
    const events: StreamEvent[] = [];
    await expect(streamRegenerate('h1', (e) => events.push(e))).resolves.toBeNull();
    expect(events).toEqual([{ type: 'error', message: 'Выберите модель для чата в настройках' }]);
  });

  it.each(rows)('%s refused by the lock gate never calls the handler and rejects with the text', async (cmd, start) => {
    bridge.on(cmd, () => {
      throw LOCKED;
    });
    const events: StreamEvent[] = [];
    await expect(start((e) => events.push(e))).rejects.toBe(LOCKED);
    expect(events).toEqual([]);
  });

  it('rejects without the bridge instead of throwing', async () => {
    delete window.__VENNIC__;
    const events: StreamEvent[] = [];
    await expect(streamSendMessage('h1', 'x', (e) => events.push(e))).rejects.toBeTypeOf('string');
    expect(events).toEqual([]);
  });
});
