import { describe, expect, it } from 'vitest';
import {
  initialReply,
  replyReducer,
  type ReplyEffect,
  type ReplyEvent,
  type ReplyState,
  type RetryAction,
} from '../src/screens/chats/replyStream';
import type { SuggestPanelState } from '../src/screens/chats/Suggestions';
import { initialSuggestions, suggestReducer, type SuggestAction, type SuggestState } from '../src/screens/chats/suggestions';

const chatId = 'h1';
const tag = (request: number, chat = chatId) => ({ chatId: chat, request });
const send: RetryAction = { kind: 'send', text: 'Привет' };

const request = (n: number, retry: RetryAction = send): ReplyEvent => ({ type: 'request', ...tag(n), retry });
const delta = (n: number, text = 'слово', chat = chatId): ReplyEvent => ({ type: 'delta', ...tag(n, chat), text });
const done = (n: number, locked = false): ReplyEvent => ({ type: 'closing', ...tag(n), locked });
const failed = (n: number, failure = 'Сервис недоступен'): ReplyEvent => ({ type: 'closing', ...tag(n), failure, locked: false });
const answer = (n: number, chat = chatId): ReplyEvent => ({ type: 'answer', ...tag(n, chat), locked: false });
const reject = (n: number, message = 'Нет ключа'): ReplyEvent => ({ type: 'reject', ...tag(n), message });
const settled = (n: number, readError?: string): ReplyEvent => ({ type: 'settled', ...tag(n), readError });
const stop: ReplyEvent = { type: 'stop' };

/** Runs the events from a fresh pane; the effects of all of them, in order, by kind. */
function run(events: ReplyEvent[]) {
  let state = initialReply(chatId);
  const effects: ReplyEffect['kind'][] = [];
  for (const event of events) {
    const step = replyReducer(state, event);
    state = step.state;
    effects.push(...step.effects.map((e) => e.kind));
  }
  return { state, effects };
}

type View = Pick<ReplyState, 'phase' | 'request' | 'error' | 'retry'>;
const idle = (request: number, error: string | null = null, retry: RetryAction | null = null): View => ({
  phase: 'idle',
  request,
  error,
  retry,
});

describe('a reply request', () => {
  it.each<[string, ReplyEvent[], View, ReplyEffect['kind'][]]>([
    ['starts streaming with an empty text', [request(1)], { ...idle(1), phase: 'streaming' }, ['clearText']],
    ['shows each delta', [request(1), delta(1), delta(1)], { ...idle(1), phase: 'streaming' }, ['clearText', 'append', 'append']],
    ['ends on its closing event and reads the chat again', [request(1), delta(1), done(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'append', 'reread']],
    ['ends on the answer alone', [request(1), answer(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    ['is over once the re-read settles', [request(1), done(1), settled(1)], idle(1), ['clearText', 'reread', 'clearText', 'ended']],
    ['ends once for a closing event and the answer', [request(1), done(1), answer(1), done(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    ['ends once for the answer and a late closing event', [request(1), answer(1), done(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    ['draws no delta after the closing event', [request(1), done(1), delta(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    ['draws no delta after the answer, nor after the end', [request(1), answer(1), delta(1), settled(1), delta(1)], idle(1), ['clearText', 'reread', 'clearText', 'ended']],
    ['ends without a re-read while the app is locked', [request(1), delta(1), done(1, true)], idle(1), ['clearText', 'append', 'clearText']],
    [
      'shows a stream error with a retry that generates again, after a send',
      [request(1), failed(1), settled(1)],
      idle(1, 'Сервис недоступен', { kind: 'generate' }),
      ['clearText', 'reread', 'clearText', 'ended'],
    ],
    [
      'offers to continue again after a failed continue',
      [request(1, { kind: 'continue' }), failed(1)],
      { ...idle(1, 'Сервис недоступен', { kind: 'continue' }), phase: 'ending' },
      ['clearText', 'reread'],
    ],
    [
      'keeps the streamed text as a message when the re-read fails, showing why',
      [request(1), delta(1), failed(1), settled(1, 'Чат не найден')],
      idle(1, 'Чат не найден', { kind: 'generate' }),
      ['clearText', 'append', 'reread', 'keepText', 'clearText', 'ended'],
    ],
    ['a rejected command offers what it started as the retry', [request(1), reject(1)], idle(1, 'Нет ключа', send), ['clearText', 'clearText', 'rereadQuietly']],
    ['a rejection after the end changes nothing', [request(1), done(1), reject(1)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    ['Stop asks to cancel and changes nothing by itself', [request(1), delta(1), stop], { ...idle(1), phase: 'streaming' }, ['clearText', 'append', 'cancel']],
    ['a rejection after Stop still shows its error', [request(1), stop, reject(1)], idle(1, 'Нет ключа', send), ['clearText', 'cancel', 'clearText', 'rereadQuietly']],
    ['Stop while nothing runs does nothing', [stop, request(1), answer(1), settled(1), stop], idle(1), ['clearText', 'reread', 'clearText', 'ended']],
    ['refuses a second request while one runs', [request(1), request(2)], { ...idle(1), phase: 'streaming' }, ['clearText']],
    ['refuses a request while the chat is read again after one', [request(1), done(1), request(2)], { ...idle(1), phase: 'ending' }, ['clearText', 'reread']],
    [
      'ignores what is late of an ended request in the next one',
      [request(1), done(1), settled(1), request(2), done(1), answer(1), delta(1), reject(1), settled(1), delta(2)],
      { ...idle(2), phase: 'streaming' },
      ['clearText', 'reread', 'clearText', 'ended', 'clearText', 'append'],
    ],
    [
      'ignores another chat\'s events',
      [request(1), delta(1, 'чужое', 'h2'), answer(1, 'h2')],
      { ...idle(1), phase: 'streaming' },
      ['clearText'],
    ],
    [
      'a new request forgets the last error and its retry',
      [request(1), reject(1), request(2)],
      { ...idle(2), phase: 'streaming' },
      ['clearText', 'clearText', 'rereadQuietly', 'clearText'],
    ],
  ])('%s', (_name, events, view, effects) => {
    const out = run(events);
    expect(out.state).toMatchObject(view);
    expect(out.effects).toEqual(effects);
  });

  it('renders nothing for a delta: the state stays the same object', () => {
    const streaming = run([request(1)]).state;
    const step = replyReducer(streaming, delta(1, 'ещё'));
    expect(step.state).toBe(streaming);
    expect(step.effects).toEqual([{ kind: 'append', text: 'ещё' }]);
  });

  it('errors from elsewhere keep the retry; closing the bar forgets both', () => {
    const failedSend = run([request(1), reject(1)]).state;
    const other = replyReducer(failedSend, { type: 'error', message: 'Не удалось удалить' }).state;
    expect(other).toMatchObject({ error: 'Не удалось удалить', retry: send });
    expect(replyReducer(other, { type: 'dismiss' }).state).toMatchObject({ error: null, retry: null });
  });

  it('a switch to another chat leaves the old chat\'s stream behind', () => {
    const switched = replyReducer(run([request(1), delta(1)]).state, { type: 'switch', chatId: 'h2' }).state;
    expect(switched).toMatchObject({ chatId: 'h2', phase: 'idle' });
    for (const late of [delta(1), done(1), answer(1), settled(1)]) {
      expect(replyReducer(switched, late)).toEqual({ state: switched, effects: [] });
    }
    const next = replyReducer(switched, { type: 'request', ...tag(2, 'h2'), retry: send });
    expect(next.state).toMatchObject({ chatId: 'h2', phase: 'streaming', request: 2 });
  });
});

describe('the suggestions', () => {
  const ask = (request: number): SuggestAction => ({ type: 'ask', category: 'question', request });
  const waiting: SuggestPanelState = { category: 'question', variants: [], error: null };
  const play = (actions: SuggestAction[]) => actions.reduce(suggestReducer, initialSuggestions);

  it.each<[string, SuggestAction[], Partial<SuggestState>]>([
    ['the menu opens and shuts', [{ type: 'toggleMenu' }, { type: 'toggleMenu' }], { menuOpen: false }],
    ['a category closes the menu and waits in the panel', [{ type: 'toggleMenu' }, ask(1)], { menuOpen: false, loading: true, panel: waiting }],
    ['the answer fills the panel', [ask(1), { type: 'answer', request: 1, variants: ['А', 'Б'] }], { loading: false, panel: { ...waiting, variants: ['А', 'Б'] } }],
    ['a failure shows in the panel', [ask(1), { type: 'fail', request: 1, error: 'Сбой' }], { loading: false, panel: { ...waiting, error: 'Сбой' } }],
    ['an answer after the panel was closed opens nothing', [ask(1), { type: 'close' }, { type: 'answer', request: 1, variants: ['А'] }], { loading: false, panel: null }],
    ['an answer after a request started opens nothing', [ask(1), { type: 'hide' }, { type: 'answer', request: 1, variants: ['А'] }], { loading: false, panel: null }],
    [
      'an answer of a closed request does not fill the next one',
      [ask(1), { type: 'close' }, ask(2), { type: 'answer', request: 1, variants: ['старое'] }],
      { panel: waiting },
    ],
    ['picking a variant closes the panel', [ask(1), { type: 'answer', request: 1, variants: ['А'] }, { type: 'pick' }], { panel: null }],
  ])('%s', (_name, actions, expected) => {
    expect(play(actions)).toMatchObject(expected);
  });
});
