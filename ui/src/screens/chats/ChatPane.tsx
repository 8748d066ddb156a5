import { useCallback, useRef } from 'react';
import type { ChatDetail, ModelInfo, Settings } from '../../api/types';
import type { Backdrop } from '../../lib/backdrop';
import { isBlank } from '../../lib/whitespace';
import ChatPaneView from './ChatPaneView';
import type { ComposerHandle } from './Composer';
import { useChatMessages, useDraft, useGeneration, useLatest } from './useChatCommands';
import { useChatTools } from './useChatTools';
import { useMessageActions } from './useMessageActions';
import { useMessageWindow } from './useMessageWindow';
import { useReplyStream } from './useReplyStream';
import { useSuggestions } from './useSuggestions';
import './ChatPane.css';

export type { RetryAction } from './replyStream';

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

const nowIso = () => new Date().toISOString();

/** The open chat's state and commands, each piece reading the others it needs. */
function useChatPane(props: ChatPaneProps) {
  const chatId = props.detail.chat.id;

  // Callbacks and flags read by asynchronous steps: always the latest ones,
  // also after the pane was closed (a stream that ends then still reports).
  const latest = useLatest(props);
  const onChatsChanged = useCallback(() => latest.current.onChatsChanged(), [latest]);
  const onChatUpdated = useCallback(() => latest.current.onChatUpdated(), [latest]);

  const chat = useChatMessages(props.detail);
  const { messages, setMessages, reread } = chat;
  const draft = useDraft(chatId);
  const composerHandle = useRef<ComposerHandle>(null);

  const windowRef = useRef<{ followIfPinned: () => void } | null>(null);
  const reply = useReplyStream(chatId, {
    reread,
    keepText: (text) => {
      if (isBlank(text)) return;
      setMessages((list) => [...list, { id: `stream-${Date.now()}`, role: 'assistant', content: text, createdAt: nowIso() }]);
    },
    locked: () => latest.current.locked,
    onEnded: () => {
      latest.current.onChatsChanged();
      requestAnimationFrame(() => windowRef.current?.followIfPinned());
    },
  });
  const view = useMessageWindow(messages, reply.streaming);
  windowRef.current = view;

  const suggestions = useSuggestions(chatId, {
    draft: () => draft.composerRef.current,
    canAsk: () => !reply.isStreaming() && latest.current.chatReady,
    onPick: (text) => {
      draft.setComposer(text);
      requestAnimationFrame(() => composerHandle.current?.focus());
    },
  });

  const generation = useGeneration({
    chatId,
    reply,
    chat,
    draft,
    chatReady: () => latest.current.chatReady,
    pin: view.pin,
    hideSuggestions: suggestions.hide,
  });

  const actions = useMessageActions({
    chatId,
    setMessages,
    setError: reply.setError,
    isStreaming: reply.isStreaming,
    regenerateFrom: generation.regenerateFrom,
    onChatsChanged,
    openProfile: props.onOpenProfile,
  });

  const tools = useChatTools({
    detail: props.detail,
    setMessages,
    reread,
    setError: reply.setError,
    isStreaming: reply.isStreaming,
    onRestarted: () => {
      reply.dismiss();
      reply.text.set('');
      draft.setComposer('');
      view.unpin();
      suggestions.close();
    },
    onChatsChanged,
    onChatUpdated,
  });
  return { chat, draft, composerHandle, reply, view, suggestions, generation, actions, tools };
}

/**
 * The open chat. Created anew for every chat id, so all the state here
 * lives exactly as long as one chat stays open. At most one generation request
 * runs per pane; each entry point refuses while one streams.
 */
export default function ChatPane(props: ChatPaneProps) {
  const { detail, chatReady } = props;
  const chatId = detail.chat.id;
  const character = detail.character;
  const { chat, draft, composerHandle, reply, view, suggestions, generation, actions, tools } = useChatPane(props);
  const { messages } = chat;

  const lastIsAssistant = messages.at(-1)?.role === 'assistant';
  const showGreetings = messages.length === 1 && messages[0].role === 'assistant' && character.greetingCount > 1;
  const streaming = reply.streaming;

  return (
    <ChatPaneView
      header={{
        character,
        backdrop: props.backdrop,
        streaming,
        profileOpen: props.profileOpen,
        onBack: props.onBack,
        onOpenProfile: actions.openProfile,
        onToggleProfile: props.onToggleProfile,
        onBackdropChange: props.onBackdropChange,
        onOpenSettings: tools.openSettings,
        onRestart: tools.restart,
        onDelete: () => props.onDeleteChat(chatId),
      }}
      greetings={
        showGreetings
          ? { index: tools.greetingIndex, count: character.greetingCount, switching: tools.switching, onChoose: tools.chooseGreeting }
          : null
      }
      list={{
        character,
        listRef: view.listRef,
        contentRef: view.contentRef,
        onScroll: view.onScroll,
        shown: view.shown,
        armed: actions.armed,
        editingId: actions.editingId,
        saving: actions.saving,
        streaming,
        chatReady,
        rowActions: actions.rowActions,
        text: reply.text,
        onOpenProfile: actions.openProfile,
        onGrow: view.followIfPinned,
      }}
      bottom={{
        chatId,
        characterName: character.name,
        nsfw: character.nsfw,
        settings: detail.settings,
        chatReady,
        streaming,
        showLatest: view.showLatest,
        onToLatest: view.toLatest,
        error: reply.error,
        canRetry: reply.retry !== null,
        onRetry: generation.runRetry,
        onHideError: reply.dismiss,
        onError: reply.setError,
        onChatsChanged: props.onChatsChanged,
        onChatUpdated: props.onChatUpdated,
        suggestions,
        showContinue: chatReady && !streaming && !suggestions.loading && isBlank(draft.composer) && lastIsAssistant,
        onContinue: generation.continueReply,
        composer: draft.composer,
        composerRef: composerHandle,
        showHint: messages.length === 0,
        onComposerChange: draft.setComposer,
        onSend: generation.send,
        onStop: reply.stop,
        onOpenSettings: props.onOpenSettings,
      }}
      settings={
        tools.settingsOpen
          ? {
              settings: detail.settings,
              profile: props.globalProfile,
              models: props.models,
              modelsLoading: props.modelsLoading,
              onRefreshModels: props.onRefreshModels,
              onClose: tools.closeSettings,
              onSave: tools.saveSettings,
            }
          : null
      }
    />
  );
}
