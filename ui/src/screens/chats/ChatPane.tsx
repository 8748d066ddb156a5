import { ArrowDown, ChevronLeft, PanelRight, Play, Settings as SettingsIcon, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import {
  CommandClient,
  errorText,
  streamContinueReply,
  streamRegenerate,
  streamRegenerateMessage,
  streamSendMessage,
  type StreamHandler,
} from '../../api/client';
import { confirmDialog, startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { ChatDetail, ChatSettings, Message, ModelInfo, Settings } from '../../api/types';
import Avatar from '../../components/Avatar';
import type { Backdrop } from '../../lib/backdrop';
import { loadDraft, saveDraft } from '../../state/storage';
import { drawnAfterStep } from '../../lib/renderSteps';
import { isBlank, trimWhiteSpace } from '../../lib/whitespace';
import { createStreamText } from '../../state/streamText';
import {
  BADGE_NSFW,
  CONTINUE,
  CONTINUE_TITLE,
  EMPTY_MESSAGE,
  HIDE_ERROR,
  PANE_BACK,
  PANE_HIDE_CHARACTER,
  PANE_HIDE_PANEL_LABEL,
  PANE_SHOW_CHARACTER,
  PANE_SHOW_PANEL_LABEL,
  RESTART_CANCEL,
  RESTART_CONFIRM,
  RESTART_QUESTION,
  CHAT_RESTART,
  RETRY,
  SETUP_BUTTON,
  SETUP_TEXT,
  SETUP_TITLE,
  TO_LATEST,
} from '../../texts/chats';
import BackdropControl from './BackdropControl';
import ChatBackdrop from './ChatBackdrop';
import ChatSettingsControl from './ChatSettingsControl';
import ChatSettingsDialog from './ChatSettingsDialog';
import Composer, { type ComposerHandle } from './Composer';
import GreetingSwitcher from './GreetingSwitcher';
import MessageRow, { armedAction, type ArmKind, type RowActions } from './MessageRow';
import ReplyLengthMenu from './ReplyLengthMenu';
import StreamingRow from './StreamingRow';
import { SuggestMenu, SuggestPanel, type CategoryId, type SuggestPanelState } from './Suggestions';
import './ChatPane.css';

export interface ChatPaneProps {
  locked: boolean;
  detail: ChatDetail;
  chatReady: boolean;
  profileOpen: boolean;
  backdrop: Backdrop;
  onBackdropChange: (patch: Partial<Backdrop>) => void;
  onBack: () => void;
  onToggleProfile: () => void;
  onOpenProfile: () => void;
  onOpenSettings: () => void;
  onDeleteChat: (id: string) => void;
  /** Reads the chat list again. */
  onChatsChanged: () => void;
  /** Reads the open chat again and replaces `detail`. */
  onChatUpdated: () => Promise<void> | void;
  models: ModelInfo[];
  modelsLoading: boolean;
  onRefreshModels: () => void;
  globalProfile: Settings | null;
}

/** What "Повторить" runs after a failed request. */
export type RetryAction = { kind: 'send'; text: string } | { kind: 'generate' } | { kind: 'continue' };

interface Armed {
  id: string;
  kind: ArmKind;
}

/**
 * A long chat renders its latest messages first and earlier ones in steps
 * (`drawnAfterStep`) as the list is scrolled towards its top, so opening it
 * paints at once. Within this distance from the top the next earlier step
 * renders; a list whose drawn messages do not reach this far beyond the view
 * draws more at once.
 */
const EARLIER_DISTANCE = 400;
/** Below this distance from the bottom the list follows new text. */
const PIN_DISTANCE = 80;
/** The "to latest" button shows only when this much more content lies below. */
const LATEST_OVERFLOW = 120;

const nowIso = () => new Date().toISOString();

/**
 * The open chat. Created anew for every chat id, so all the state here
 * lives exactly as long as one chat stays open. At most one generation request
 * runs per pane; each entry point refuses while one streams.
 */
export default function ChatPane(props: ChatPaneProps) {
  const { detail, chatReady, backdrop } = props;
  const chatId = detail.chat.id;
  const character = detail.character;

  // Callbacks and flags read by asynchronous steps: always the latest ones,
  // also after the pane was closed (a stream that ends then still reports).
  const latest = useRef(props);
  latest.current = props;

  const [messages, setMessages] = useState<Message[]>(detail.messages);
  const [seenMessages, setSeenMessages] = useState(detail.messages);
  if (seenMessages !== detail.messages) {
    setSeenMessages(detail.messages);
    setMessages(detail.messages);
  }
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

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

  const [streaming, setStreamingState] = useState(false);
  const streamingRef = useRef(false);
  const setStreaming = (on: boolean) => {
    streamingRef.current = on;
    setStreamingState(on);
  };
  const stream = useMemo(() => createStreamText(), []);

  const [error, setError] = useState<string | null>(null);
  const [retry, setRetry] = useState<RetryAction | null>(null);
  const continueFlag = useRef(false);

  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [armed, setArmed] = useState<Armed | null>(null);

  const [greetingIndex, setGreetingIndex] = useState(detail.chat.greetingIndex);
  const [seenGreeting, setSeenGreeting] = useState(detail.chat.greetingIndex);
  if (seenGreeting !== detail.chat.greetingIndex) {
    setSeenGreeting(detail.chat.greetingIndex);
    setGreetingIndex(detail.chat.greetingIndex);
  }
  const [switching, setSwitching] = useState(false);

  const [suggestMenu, setSuggestMenu] = useState(false);
  const [panel, setPanel] = useState<SuggestPanelState | null>(null);
  const [suggestLoading, setSuggestLoading] = useState(false);
  const suggestRequest = useRef(0);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const listRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const composerHandle = useRef<ComposerHandle>(null);
  // A chat holding only its greeting opens at the top of that greeting.
  const pinned = useRef(detail.messages.length > 1);
  const [showLatest, setShowLatest] = useState(false);
  // How many of the earliest messages are not drawn. Counted from the top, so
  // messages added at the end (a send, the re-read after a reply) are drawn
  // too and nothing drops out above what is in view.
  const [hiddenAbove, setHiddenAbove] = useState(() => detail.messages.length - drawnAfterStep(detail.messages, 0));
  const hiddenCount = Math.min(hiddenAbove, Math.max(0, messages.length - 1));
  const shown = hiddenCount > 0 ? messages.slice(hiddenCount) : messages;
  const drawEarlier = useCallback(
    () =>
      setHiddenAbove((hidden) => {
        const list = messagesRef.current;
        const drawn = list.length - Math.min(hidden, Math.max(0, list.length - 1));
        return list.length - drawnAfterStep(list, drawn);
      }),
    [],
  );
  // The scroll height before earlier messages were added above, so the
  // messages in view stay where they are.
  const anchor = useRef<number | null>(null);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    if (anchor.current !== null) {
      el.scrollTop += el.scrollHeight - anchor.current;
      anchor.current = null;
    }
    // Too little drawn to scroll towards the earlier ones: draw another step
    // before this one is painted (only where there is layout to measure).
    if (el.clientHeight > 0 && hiddenCount > 0 && el.scrollHeight - el.clientHeight < EARLIER_DISTANCE) {
      drawEarlier();
    }
  }, [hiddenCount, drawEarlier]);

  // Scrolling.

  const scrollToBottom = useCallback((smooth = false) => {
    const el = listRef.current;
    if (!el) return;
    if (smooth && typeof el.scrollTo === 'function') el.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
    else el.scrollTop = el.scrollHeight;
  }, []);

  const followIfPinned = useCallback(() => {
    if (pinned.current) scrollToBottom();
  }, [scrollToBottom]);

  // Only the reader scrolling up unpins: a scroll event that finds a pinned
  // list short of its end without having moved up comes from content that
  // grew or a view that shrank, and the list follows instead.
  const lastScrollTop = useRef(0);
  // While "to latest" scrolls smoothly, its own steps are no growth to follow.
  const gliding = useRef(false);
  const onScroll = () => {
    const el = listRef.current;
    if (!el) return;
    const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    const movedUp = el.scrollTop < lastScrollTop.current - 1;
    lastScrollTop.current = el.scrollTop;
    if (distance < PIN_DISTANCE) gliding.current = false;
    if (pinned.current && !movedUp && !gliding.current && distance >= PIN_DISTANCE) {
      scrollToBottom();
      lastScrollTop.current = el.scrollTop;
    } else {
      pinned.current = distance < PIN_DISTANCE;
    }
    setShowLatest(!pinned.current && el.scrollHeight - el.clientHeight > LATEST_OVERFLOW);
    if (el.scrollTop < EARLIER_DISTANCE && hiddenCount > 0 && anchor.current === null) {
      anchor.current = el.scrollHeight;
      drawEarlier();
    }
  };

  const pin = () => {
    pinned.current = true;
    setShowLatest(false);
  };

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const el = listRef.current;
      if (!el) return;
      const overflow = el.scrollHeight - el.clientHeight;
      const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
      setShowLatest(overflow > LATEST_OVERFLOW && distance >= PIN_DISTANCE);
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  useLayoutEffect(followIfPinned, [messages.length, streaming, followIfPinned]);

  // Pictures loading or a growing reply change the content's size, and the
  // list itself shrinks when the area below it grows (an error bar, the
  // suggestions): a pinned list stays at the bottom through both.
  useEffect(() => {
    const content = contentRef.current;
    const list = listRef.current;
    if (!content || !list || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => followIfPinned());
    observer.observe(content);
    observer.observe(list);
    return () => observer.disconnect();
  }, [followIfPinned]);

  // Arming: any press outside the armed button disarms, seen before the
  // target handles it, so the press that arms another action arms only it.
  useEffect(() => {
    if (!armed) return;
    const key = armedAction(armed.kind, armed.id);
    const onDown = (e: Event) => {
      const hit = e.target instanceof Element ? e.target.closest('[data-armed-action]') : null;
      if (hit?.getAttribute('data-armed-action') !== key) setArmed(null);
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [armed]);

  // Reading the chat again.

  const reread = useCallback(async () => {
    const d = await CommandClient.getChat(chatId);
    setMessages(d.messages);
    return d;
  }, [chatId]);

  const rereadQuietly = useCallback(() => {
    reread().catch(() => {});
  }, [reread]);

  // The end of one stream call: run once per call, whatever mix of closing
  // events and the command's answer arrives, so a late event can never end a
  // request started after it.
  const endOfStream = useCallback(async () => {
    if (latest.current.locked) {
      stream.set('');
      setStreaming(false);
      return;
    }
    try {
      await reread();
    } catch (e) {
      setError(errorText(e));
      const text = stream.get();
      if (!isBlank(text)) {
        setMessages((list) => [...list, { id: `stream-${Date.now()}`, role: 'assistant', content: text, createdAt: nowIso() }]);
      }
    }
    stream.set('');
    setStreaming(false);
    latest.current.onChatsChanged();
    requestAnimationFrame(() => {
      if (pinned.current) scrollToBottom();
    });
  }, [reread, scrollToBottom, stream]);

  /** Marks the pane busy the way every generation request starts. */
  const beginRequest = (isContinue: boolean) => {
    continueFlag.current = isContinue;
    setError(null);
    setRetry(null);
    stream.set('');
    setStreaming(true);
    setPanel(null);
    setSuggestMenu(false);
  };

  const runStream = (start: (onEvent: StreamHandler) => Promise<null>, onRejected: (text: string) => void) => {
    const isContinue = continueFlag.current;
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      void endOfStream();
    };
    const onEvent: StreamHandler = (event) => {
      if (ended) return;
      switch (event.type) {
        case 'delta':
          stream.append(event.text);
          break;
        case 'error':
          setError(event.message);
          setRetry(isContinue ? { kind: 'continue' } : { kind: 'generate' });
          end();
          break;
        case 'done':
        case 'cancelled':
          end();
          break;
      }
    };
    start(onEvent).then(end, (e: unknown) => {
      if (ended) return;
      ended = true;
      setError(errorText(e));
      onRejected(errorText(e));
      stream.set('');
      setStreaming(false);
      rereadQuietly();
    });
  };

  // The generation entry points.

  const sendText = (text: string) => {
    continueFlag.current = false;
    if (!text || streamingRef.current || !latest.current.chatReady) return;
    const stamp = Date.now();
    setMessages((list) => [...list, { id: `local-${stamp}`, role: 'user', content: text, createdAt: new Date(stamp).toISOString() }]);
    pin();
    setComposer('');
    beginRequest(false);
    runStream(
      (h) => streamSendMessage(chatId, text, h),
      () => setRetry({ kind: 'send', text }),
    );
  };

  const send = () => sendText(trimWhiteSpace(composerRef.current));

  const generate = () => {
    if (streamingRef.current || !latest.current.chatReady) return;
    beginRequest(false);
    setMessages((list) => (list.at(-1)?.role === 'assistant' ? list.slice(0, -1) : list));
    runStream(
      (h) => streamRegenerate(chatId, h),
      () => setRetry({ kind: 'generate' }),
    );
  };

  const continueReply = () => {
    if (streamingRef.current || !latest.current.chatReady) return;
    continueFlag.current = true;
    if (messagesRef.current.at(-1)?.role !== 'assistant') return;
    beginRequest(true);
    runStream(
      (h) => streamContinueReply(chatId, h),
      () => setRetry({ kind: 'continue' }),
    );
  };

  const regenerateFrom = (messageId: string) => {
    if (streamingRef.current || !latest.current.chatReady) return;
    const list = messagesRef.current;
    const at = list.findIndex((m) => m.id === messageId);
    if (at < 0) return;
    beginRequest(false);
    setMessages(list[at].role === 'user' ? list.slice(0, at + 1) : list.slice(0, at));
    runStream(
      (h) => streamRegenerateMessage(chatId, messageId, h),
      () => setRetry({ kind: 'generate' }),
    );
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
    const action = retry;
    setError(null);
    setRetry(null);
    if (!action) return;
    if (action.kind === 'send') void retrySend(action.text);
    else if (action.kind === 'continue') continueReply();
    else generate();
  };

  const stop = () => {
    CommandClient.cancelGeneration(chatId).catch((e) => setError(errorText(e)));
  };

  // Message actions.

  const saveEdit = async (id: string, text: string) => {
    const content = trimWhiteSpace(text);
    if (!content) {
      setError(EMPTY_MESSAGE);
      return;
    }
    setSaving(true);
    try {
      const updated = await CommandClient.updateMessage(chatId, id, content);
      setMessages((list) => list.map((m) => (m.id === updated.id ? updated : m)));
      setEditingId(null);
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const deleteMessage = async (id: string) => {
    try {
      await CommandClient.deleteMessage(chatId, id);
      setMessages((list) => list.filter((m) => m.id !== id));
      setEditingId((editing) => (editing === id ? null : editing));
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const arm = (id: string, kind: ArmKind) => {
    if (armedRef.current?.id === id && armedRef.current.kind === kind) {
      setArmed(null);
      if (kind === 'delete') void deleteMessage(id);
      else regenerateFrom(id);
    } else {
      setArmed({ id, kind });
    }
  };
  const armedRef = useRef(armed);
  armedRef.current = armed;

  // The rows get one stable object whose functions reach the current ones.
  const handlers = useRef({ saveEdit, arm, openProfile: props.onOpenProfile });
  handlers.current = { saveEdit, arm, openProfile: props.onOpenProfile };
  const rowActions = useMemo<RowActions>(
    () => ({
      edit: (id) => {
        if (streamingRef.current) return;
        setError(null);
        setEditingId(id);
      },
      cancelEdit: () => setEditingId(null),
      saveEdit: (id, text) => void handlers.current.saveEdit(id, text),
      arm: (id, kind) => handlers.current.arm(id, kind),
      openProfile: () => handlers.current.openProfile(),
    }),
    [],
  );
  const openProfile = useCallback(() => handlers.current.openProfile(), []);

  // Tools.

  const chooseGreeting = async (index: number) => {
    if (index === greetingIndex || switching) return;
    setSwitching(true);
    setError(null);
    try {
      const d = await CommandClient.setChatGreeting(chatId, index);
      setMessages(d.messages);
      setGreetingIndex(d.chat.greetingIndex);
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSwitching(false);
    }
  };

  const chooseCategory = async (category: CategoryId) => {
    const draft = composerRef.current;
    if (suggestLoading || streamingRef.current || !latest.current.chatReady) return;
    if (category === 'improve' && isBlank(draft)) return;
    setSuggestMenu(false);
    setPanel({ category, variants: [], error: null });
    setSuggestLoading(true);
    const request = ++suggestRequest.current;
    try {
      const variants = await CommandClient.suggestReplies(chatId, category, category === 'improve' ? draft : null);
      if (request === suggestRequest.current) setPanel((p) => p && { ...p, variants });
    } catch (e) {
      if (request === suggestRequest.current) setPanel((p) => p && { ...p, error: errorText(e) });
    } finally {
      setSuggestLoading(false);
    }
  };

  const pickVariant = (text: string) => {
    setComposer(text);
    setPanel(null);
    requestAnimationFrame(() => composerHandle.current?.focus());
  };

  const closePanel = () => {
    suggestRequest.current++;
    setPanel(null);
  };

  const saveSettings = async (settings: ChatSettings) => {
    await CommandClient.updateChatSettings(chatId, settings);
    setSettingsOpen(false);
    await latest.current.onChatUpdated();
    latest.current.onChatsChanged();
  };

  const restart = async () => {
    if (streamingRef.current) return;
    const ok = await confirmDialog(RESTART_QUESTION, {
      title: CHAT_RESTART,
      kind: 'warning',
      okLabel: RESTART_CONFIRM,
      cancelLabel: RESTART_CANCEL,
    });
    if (!ok) return;
    try {
      await CommandClient.resetChat(chatId);
      setError(null);
      setRetry(null);
      stream.set('');
      setComposer('');
      pinned.current = false;
      closePanel();
      await reread();
      await latest.current.onChatUpdated();
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const lastIsAssistant = messages.at(-1)?.role === 'assistant';
  const showGreetings = messages.length === 1 && messages[0].role === 'assistant' && character.greetingCount > 1;
  const showContinue = chatReady && !streaming && !suggestLoading && isBlank(composer) && lastIsAssistant;
  const drawBackdrop = backdrop.enabled && !!character.avatar;
  const panelToggleTitle = props.profileOpen ? PANE_HIDE_CHARACTER : PANE_SHOW_CHARACTER;

  return (
    <section className={`chat-pane${drawBackdrop ? ' has-backdrop' : ''}`}>
      <header className="view-header chat-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
        <button type="button" className="icon-btn" title={PANE_BACK} aria-label={PANE_BACK} onClick={props.onBack}>
          <ChevronLeft size={17} aria-hidden />
        </button>
        <button type="button" className="chat-header-avatar" title={PANE_SHOW_CHARACTER} onClick={openProfile}>
          <Avatar src={character.avatar} name={character.name} size={34} radius={9} />
        </button>
        <h1 className="view-title chat-title">{character.name}</h1>
        {character.nsfw && <span className="badge accent">{BADGE_NSFW}</span>}
        <div className="chat-header-spacer" />
        <BackdropControl backdrop={backdrop} hasAvatar={!!character.avatar} onChange={props.onBackdropChange} />
        <ChatSettingsControl
          streaming={streaming}
          onOpen={() => setSettingsOpen(true)}
          onRestart={() => void restart()}
          onDelete={() => props.onDeleteChat(chatId)}
        />
        <button
          type="button"
          className={`icon-btn${props.profileOpen ? ' active' : ''}`}
          title={panelToggleTitle}
          aria-label={props.profileOpen ? PANE_HIDE_PANEL_LABEL : PANE_SHOW_PANEL_LABEL}
          aria-pressed={props.profileOpen}
          onClick={props.onToggleProfile}
        >
          <PanelRight size={16} aria-hidden />
        </button>
      </header>

      {drawBackdrop && (
        <ChatBackdrop src={character.avatar!} opacity={backdrop.opacity} blur={backdrop.blur} fade={backdrop.fade} />
      )}

      {showGreetings && (
        <GreetingSwitcher
          index={greetingIndex}
          count={character.greetingCount}
          switching={switching}
          onChoose={(i) => void chooseGreeting(i)}
        />
      )}

      <div className="chat-list" ref={listRef} onScroll={onScroll}>
        <div className="chat-column" ref={contentRef}>
          {shown.map((m) => (
            <MessageRow
              key={m.id}
              message={m}
              characterName={character.name}
              avatar={character.avatar}
              armed={armed?.id === m.id ? armed.kind : null}
              editing={editingId === m.id}
              saving={saving && editingId === m.id}
              streaming={streaming}
              chatReady={chatReady}
              actions={rowActions}
            />
          ))}
          {streaming && (
            <StreamingRow
              text={stream}
              characterName={character.name}
              avatar={character.avatar}
              onOpenProfile={openProfile}
              onGrow={followIfPinned}
            />
          )}
        </div>
      </div>

      <div className="chat-bottom">
        {showLatest && (
          <button
            type="button"
            className="to-latest"
            title={TO_LATEST}
            aria-label={TO_LATEST}
            onClick={() => {
              pin();
              gliding.current = true;
              scrollToBottom(true);
            }}
          >
            <ArrowDown size={15} aria-hidden />
          </button>
        )}
        <div className="chat-column">
          {error !== null && (
            <div className="chat-error" role="alert">
              <span className="chat-error-text">{error}</span>
              {retry && (
                <button type="button" className="btn small" onClick={runRetry}>
                  {RETRY}
                </button>
              )}
              <button
                type="button"
                className="icon-btn"
                title={HIDE_ERROR}
                aria-label={HIDE_ERROR}
                onClick={() => {
                  setError(null);
                  setRetry(null);
                }}
              >
                <X size={13} aria-hidden />
              </button>
            </div>
          )}
          {panel && chatReady && (
            <SuggestPanel panel={panel} loading={suggestLoading} onClose={closePanel} onPick={pickVariant} />
          )}
          {chatReady && (
            <div className="suggest-row">
              <SuggestMenu
                open={suggestMenu}
                nsfw={character.nsfw}
                canImprove={!isBlank(composer)}
                disabled={streaming || suggestLoading}
                onToggle={() => setSuggestMenu((o) => !o)}
                onClose={() => setSuggestMenu(false)}
                onChoose={(c) => void chooseCategory(c)}
              />
              <ReplyLengthMenu
                chatId={chatId}
                settings={detail.settings}
                onError={setError}
                onChatsChanged={props.onChatsChanged}
                onChatUpdated={props.onChatUpdated}
              />
              <div className="suggest-row-spacer" />
              {showContinue && (
                <button type="button" className="btn small ghost" title={CONTINUE_TITLE} onClick={continueReply}>
                  <Play size={12} aria-hidden />
                  {CONTINUE}
                </button>
              )}
            </div>
          )}
          {chatReady ? (
            <Composer
              ref={composerHandle}
              value={composer}
              characterName={character.name}
              streaming={streaming}
              showHint={messages.length === 0}
              onChange={setComposer}
              onSend={send}
              onStop={stop}
            />
          ) : (
            <div className="setup-notice">
              <SettingsIcon size={18} aria-hidden />
              <div className="setup-notice-text">
                <div className="setup-notice-title">{SETUP_TITLE}</div>
                <div>{SETUP_TEXT}</div>
              </div>
              <button type="button" className="btn primary small" onClick={props.onOpenSettings}>
                {SETUP_BUTTON}
              </button>
            </div>
          )}
        </div>
      </div>

      {settingsOpen && (
        <ChatSettingsDialog
          settings={detail.settings}
          profile={props.globalProfile}
          models={props.models}
          modelsLoading={props.modelsLoading}
          onRefreshModels={props.onRefreshModels}
          onClose={() => setSettingsOpen(false)}
          onSave={saveSettings}
        />
      )}
    </section>
  );
}
