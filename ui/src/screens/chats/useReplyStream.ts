import { useCallback, useMemo, useRef, useState } from 'react';
import { CommandClient, errorText, type StreamHandler } from '../../api/client';
import { createStreamText, type StreamText } from '../../state/streamText';
import { initialReply, replyReducer, type ReplyEffect, type ReplyEvent, type RetryAction } from './replyStream';

export interface ReplyIo {
  /** Reads the chat again and shows its messages. */
  reread: () => Promise<unknown>;
  /** The re-read after a reply failed: the streamed text is kept as a message. */
  keepText: (text: string) => void;
  locked: () => boolean;
  /** A request is over (not after a rejection). */
  onEnded: () => void;
}

export interface ReplyStream {
  /** The pane is busy with a request (also while the chat is read again after it). */
  streaming: boolean;
  error: string | null;
  retry: RetryAction | null;
  /** The reply text, outside React state: only the streaming row renders per frame of deltas. */
  text: StreamText;
  /** The same as `streaming`, current also inside callbacks of an earlier render. */
  isStreaming: () => boolean;
  /**
   * Starts a request unless one runs; `retry` is what a rejection of it offers.
   * Returns whether it started.
   */
  start: (retry: RetryAction, call: (onEvent: StreamHandler) => Promise<null>) => boolean;
  stop: () => void;
  /** Shows an error of anything else in the pane (null hides the text, keeping the retry). */
  setError: (message: string | null) => void;
  /** Hides the error bar and forgets its retry. */
  dismiss: () => void;
  /** What "Повторить" offers now, forgotten with the error. */
  takeRetry: () => RetryAction | null;
}

/**
 * The generation requests of the open chat over `replyReducer`. Events are
 * applied at once to the machine held here (so a closing event and the
 * command's answer arriving together end the request once), and the view
 * state renders only when it changes: a delta never renders the pane. `io`
 * is read when used, so a stream that ends after the pane closed still reports.
 */
export function useReplyStream(chatId: string, io: ReplyIo): ReplyStream {
  const text = useMemo(() => createStreamText(), []);
  const latest = useRef(io);
  latest.current = io;
  const machine = useRef(initialReply(chatId));
  const [view, setView] = useState(machine.current);
  const requests = useRef(0);

  const dispatch = useMemo(() => {
    const apply = (event: ReplyEvent) => {
      const before = machine.current;
      const { state, effects } = replyReducer(before, event);
      machine.current = state;
      if (state !== before) setView(state);
      effects.forEach((effect) => perform(effect, state.chatId));
    };
    const perform = (effect: ReplyEffect, forChat: string) => {
      const io = latest.current;
      switch (effect.kind) {
        case 'append':
          text.append(effect.text);
          break;
        case 'clearText':
          text.set('');
          break;
        case 'keepText':
          io.keepText(text.get());
          break;
        case 'reread': {
          const tag = { chatId: forChat, request: effect.request };
          io.reread().then(
            () => apply({ type: 'settled', ...tag }),
            (e: unknown) => apply({ type: 'settled', ...tag, readError: errorText(e) }),
          );
          break;
        }
        case 'rereadQuietly':
          io.reread().catch(() => {});
          break;
        case 'cancel':
          CommandClient.cancelGeneration(forChat).catch((e) => apply({ type: 'error', message: errorText(e) }));
          break;
        case 'ended':
          io.onEnded();
          break;
      }
    };
    return apply;
  }, [text]);

  if (machine.current.chatId !== chatId) dispatch({ type: 'switch', chatId });

  const start = useCallback(
    (retry: RetryAction, call: (onEvent: StreamHandler) => Promise<null>) => {
      const tag = { chatId, request: ++requests.current };
      dispatch({ type: 'request', ...tag, retry });
      if (machine.current.request !== tag.request) return false;
      const onEvent: StreamHandler = (event) => {
        switch (event.type) {
          case 'delta':
            dispatch({ type: 'delta', ...tag, text: event.text });
            break;
          case 'error':
            dispatch({ type: 'closing', ...tag, failure: event.message, locked: latest.current.locked() });
            break;
          case 'done':
          case 'cancelled':
            dispatch({ type: 'closing', ...tag, locked: latest.current.locked() });
            break;
        }
      };
      call(onEvent).then(
        () => dispatch({ type: 'answer', ...tag, locked: latest.current.locked() }),
        (e: unknown) => dispatch({ type: 'reject', ...tag, message: errorText(e) }),
      );
      return true;
    },
    [chatId, dispatch],
  );

  const controls = useMemo(
    () => ({
      isStreaming: () => machine.current.phase !== 'idle',
      stop: () => dispatch({ type: 'stop' }),
      setError: (message: string | null) => dispatch({ type: 'error', message }),
      dismiss: () => dispatch({ type: 'dismiss' }),
      takeRetry: () => {
        const retry = machine.current.retry;
        dispatch({ type: 'dismiss' });
        return retry;
      },
    }),
    [dispatch],
  );

  return { streaming: view.phase !== 'idle', error: view.error, retry: view.retry, text, start, ...controls };
}
