import { useCallback, useRef, useState, type MutableRefObject } from 'react';
import {
  CommandClient,
  streamContinueReply,
  streamRegenerate,
  streamRegenerateMessage,
  streamSendMessage,
} from '../../api/client';
import type { ChatDetail, Message } from '../../api/types';
import { loadDraft, saveDraft } from '../../state/storage';
import { trimWhiteSpace } from '../../lib/whitespace';
import type { ReplyStream } from './useReplyStream';

/** The chat's messages as drawn: `detail`'s, replaced whenever `detail` is read again. */
export function useChatMessages(detail: ChatDetail) {
  const [messages, setMessages] = useState<Message[]>(detail.messages);
  const [seenMessages, setSeenMessages] = useState(detail.messages);
  if (seenMessages !== detail.messages) {
    setSeenMessages(detail.messages);
    setMessages(detail.messages);
  }
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  const chatId = detail.chat.id;
  const reread = useCallback(async () => {
    const d = await CommandClient.getChat(chatId);
    setMessages(d.messages);
    return d;
  }, [chatId]);
  return { messages, setMessages, messagesRef, reread };
}

/** The composer's text, kept per chat in web storage. */
export function useDraft(chatId: string) {
  const [composer, setComposerState] = useState(() => loadDraft(chatId));
  const composerRef = useRef(composer);
  composerRef.current = composer;
  const setComposer = useCallback(
    (text: string) => {
      setComposerState(text);
      saveDraft(chatId, text);
    },
    [chatId],
  );
  return { composer, composerRef, setComposer };
}

export interface GenerationDeps {
  chatId: string;
  reply: ReplyStream;
  chat: ReturnType<typeof useChatMessages>;
  draft: ReturnType<typeof useDraft>;
  /** Whether the chat can generate now (a model and a key are set). */
  chatReady: () => boolean;
  /** Every request starts so: the list follows a send, the suggestions go. */
  pin: () => void;
  hideSuggestions: () => void;
}

/**
 * The generation entry points of the open chat. Each refuses while a request
 * runs or the chat cannot generate, and first shows what the request changes
 * (the sent text, the reply it replaces).
 */
export function useGeneration({ chatId, reply, chat, draft, chatReady, pin, hideSuggestions }: GenerationDeps) {
  const { setMessages, messagesRef, reread } = chat;
  const busy = () => reply.isStreaming() || !chatReady();

  const begin: ReplyStream['start'] = (retry, call) => {
    const started = reply.start(retry, call);
    if (started) hideSuggestions();
    return started;
  };

  const sendText = (text: string) => {
    if (!text || busy()) return;
    const stamp = Date.now();
    setMessages((list) => [...list, { id: `local-${stamp}`, role: 'user', content: text, createdAt: new Date(stamp).toISOString() }]);
    pin();
    draft.setComposer('');
    begin({ kind: 'send', text }, (h) => streamSendMessage(chatId, text, h));
  };

  const send = () => sendText(trimWhiteSpace(draft.composerRef.current));

  const generate = () => {
    if (busy()) return;
    setMessages((list) => (list.at(-1)?.role === 'assistant' ? list.slice(0, -1) : list));
    begin({ kind: 'generate' }, (h) => streamRegenerate(chatId, h));
  };

  const continueReply = () => {
    if (busy() || messagesRef.current.at(-1)?.role !== 'assistant') return;
    begin({ kind: 'continue' }, (h) => streamContinueReply(chatId, h));
  };

  const regenerateFrom = (messageId: string) => {
    if (busy()) return;
    const list = messagesRef.current;
    const at = list.findIndex((m) => m.id === messageId);
    if (at < 0) return;
    setMessages(list[at].role === 'user' ? list.slice(0, at + 1) : list.slice(0, at));
    begin({ kind: 'generate' }, (h) => streamRegenerateMessage(chatId, messageId, h));
  };

  // A send that failed may still have stored its text: when the chat's last
  // stored message is that text, the retry only asks for the reply.
  const retrySend = async (text: string) => {
    let last: Message | undefined;
    try {
      last = (await reread()).messages.at(-1);
    } catch {
      last = undefined;
    }
    if (last?.role === 'user' && last.content === text) generate();
    else sendText(text);
  };

  const runRetry = () => {
    const action = reply.takeRetry();
    if (!action) return;
    if (action.kind === 'send') void retrySend(action.text);
    else if (action.kind === 'continue') continueReply();
    else generate();
  };

  return { send, generate, continueReply, regenerateFrom, runRetry };
}

/** The latest value of `value`, for callbacks that run later. */
export function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
