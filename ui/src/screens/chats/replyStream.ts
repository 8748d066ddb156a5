// The state machine of a generation request in the open chat, as a pure
// reducer over what happens to it: the request starting, its stream's deltas
// and closing events, the command's answer or rejection, the re-read of the
// chat after the end, Stop, and errors from elsewhere in the pane. What has to
// happen outside (the reply text, the bridge) comes back as effects, run by
// `useReplyStream` in the order given.
//
// Invariants: at most one request runs per pane (a request is refused while
// one runs); each request ends once, however its closing events and the
// command's answer mix, so nothing late of an ended request (or of another
// chat's) can end or change a request started after it.

/** What "Повторить" runs after a failed request. */
export type RetryAction = { kind: 'send'; text: string } | { kind: 'generate' } | { kind: 'continue' };

/**
 * `streaming`: the request runs, its deltas are shown. `ending`: it ended (a
 * closing event or the command's answer) and the chat is being read again; the
 * pane stays busy until that read settles.
 */
export type ReplyPhase = 'idle' | 'streaming' | 'ending';

export interface ReplyState {
  chatId: string;
  /** The running request, else the last one (0 before the first). */
  request: number;
  phase: ReplyPhase;
  /** The retry a rejection of the running request offers. */
  onReject: RetryAction | null;
  error: string | null;
  retry: RetryAction | null;
}

interface Tag {
  chatId: string;
  request: number;
}

export type ReplyEvent =
  | ({ type: 'request'; retry: RetryAction } & Tag)
  | ({ type: 'delta'; text: string } & Tag)
  /** "done" or "cancelled" (no `failure`), or the stream's "error" event. `locked`: the app is locked now. */
  | ({ type: 'closing'; failure?: string; locked: boolean } & Tag)
  /** The stream command answered. */
  | ({ type: 'answer'; locked: boolean } & Tag)
  /** The stream command was refused or failed. */
  | ({ type: 'reject'; message: string } & Tag)
  /** The chat was read again after the end; `readError` when that read failed. */
  | ({ type: 'settled'; readError?: string } & Tag)
  | { type: 'stop' }
  /** An error to show (or none) from anything else in the pane; the retry stays. */
  | { type: 'error'; message: string | null }
  /** The error bar is closed or retried: error and retry go. */
  | { type: 'dismiss' }
  /** The hook now serves another chat: whatever ran belongs to the old one. */
  | { type: 'switch'; chatId: string };

export type ReplyEffect =
  /** Show more reply text. */
  | { kind: 'append'; text: string }
  /** Empty the reply text. */
  | { kind: 'clearText' }
  /** The re-read failed: keep the streamed text as a message, when it is not blank. */
  | { kind: 'keepText' }
  /** Read the chat again, then report `settled`. */
  | { kind: 'reread'; request: number }
  /** Read the chat again, failures ignored. */
  | { kind: 'rereadQuietly' }
  /** Ask the back end to cancel the generation. */
  | { kind: 'cancel' }
  /** The request is over: the chat list changed, the list may follow. */
  | { kind: 'ended' };

export interface ReplyStep {
  state: ReplyState;
  effects: ReplyEffect[];
}

export const initialReply = (chatId: string): ReplyState => ({
  chatId,
  request: 0,
  phase: 'idle',
  onReject: null,
  error: null,
  retry: null,
});

/** A stream that fails offers to continue again after a continue, else to generate again. */
const failureRetry = (retry: RetryAction | null): RetryAction =>
  retry?.kind === 'continue' ? { kind: 'continue' } : { kind: 'generate' };

const same = (state: ReplyState): ReplyStep => ({ state, effects: [] });

function isCurrent(state: ReplyState, tag: Tag, phase: ReplyPhase): boolean {
  return tag.chatId === state.chatId && tag.request === state.request && state.phase === phase;
}

/** The end of the running request: read the chat again, unless the app is locked. */
function end(state: ReplyState, locked: boolean): ReplyStep {
  if (locked) return { state: { ...state, phase: 'idle' }, effects: [{ kind: 'clearText' }] };
  return { state: { ...state, phase: 'ending' }, effects: [{ kind: 'reread', request: state.request }] };
}

export function replyReducer(state: ReplyState, event: ReplyEvent): ReplyStep {
  switch (event.type) {
    case 'request':
      if (event.chatId !== state.chatId || state.phase !== 'idle' || event.request === state.request) return same(state);
      return {
        state: { ...state, request: event.request, phase: 'streaming', onReject: event.retry, error: null, retry: null },
        effects: [{ kind: 'clearText' }],
      };
    case 'delta':
      // The state is the same object: a delta renders nothing but the reply text.
      if (!isCurrent(state, event, 'streaming')) return same(state);
      return { state, effects: [{ kind: 'append', text: event.text }] };
    case 'closing':
      if (!isCurrent(state, event, 'streaming')) return same(state);
      if (event.failure === undefined) return end(state, event.locked);
      return end({ ...state, error: event.failure, retry: failureRetry(state.onReject) }, event.locked);
    case 'answer':
      if (!isCurrent(state, event, 'streaming')) return same(state);
      return end(state, event.locked);
    case 'reject':
      if (!isCurrent(state, event, 'streaming')) return same(state);
      return {
        state: { ...state, phase: 'idle', error: event.message, retry: state.onReject },
        effects: [{ kind: 'clearText' }, { kind: 'rereadQuietly' }],
      };
    case 'settled': {
      if (!isCurrent(state, event, 'ending')) return same(state);
      if (event.readError === undefined) {
        return { state: { ...state, phase: 'idle' }, effects: [{ kind: 'clearText' }, { kind: 'ended' }] };
      }
      return {
        state: { ...state, phase: 'idle', error: event.readError },
        effects: [{ kind: 'keepText' }, { kind: 'clearText' }, { kind: 'ended' }],
      };
    }
    case 'stop':
      // Stopping changes nothing by itself: the stream ends on its own events.
      return state.phase === 'idle' ? same(state) : { state, effects: [{ kind: 'cancel' }] };
    case 'error':
      return event.message === state.error ? same(state) : same({ ...state, error: event.message });
    case 'dismiss':
      return state.error === null && state.retry === null ? same(state) : same({ ...state, error: null, retry: null });
    case 'switch':
      return event.chatId === state.chatId ? same(state) : same({ ...initialReply(event.chatId), request: state.request });
  }
}
