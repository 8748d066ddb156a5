import { useState } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { ChatDetail, ChatSettings, Message } from '../../api/types';
import { CHAT_RESTART, RESTART_CANCEL, RESTART_CONFIRM, RESTART_QUESTION } from '../../texts/chats';

export interface ChatToolDeps {
  detail: ChatDetail;
  setMessages: (messages: Message[]) => void;
  reread: () => Promise<unknown>;
  setError: (message: string | null) => void;
  isStreaming: () => boolean;
  /** A restart forgets the error, the reply text, the draft, the list's pin and the suggestions. */
  onRestarted: () => void;
  /** The props' callbacks, read when used. */
  onChatsChanged: () => void;
  onChatUpdated: () => Promise<void> | void;
}

/** The chat's own tools: the greeting it starts with, its settings dialog, and starting it over. */
export function useChatTools(deps: ChatToolDeps) {
  const { detail, setError } = deps;
  const chatId = detail.chat.id;
  const [greetingIndex, setGreetingIndex] = useState(detail.chat.greetingIndex);
  const [seenGreeting, setSeenGreeting] = useState(detail.chat.greetingIndex);
  if (seenGreeting !== detail.chat.greetingIndex) {
    setSeenGreeting(detail.chat.greetingIndex);
    setGreetingIndex(detail.chat.greetingIndex);
  }
  const [switching, setSwitching] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const chooseGreeting = async (index: number) => {
    if (index === greetingIndex || switching) return;
    setSwitching(true);
    setError(null);
    try {
      const d = await CommandClient.setChatGreeting(chatId, index);
      deps.setMessages(d.messages);
      setGreetingIndex(d.chat.greetingIndex);
      deps.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSwitching(false);
    }
  };

  const saveSettings = async (settings: ChatSettings) => {
    await CommandClient.updateChatSettings(chatId, settings);
    setSettingsOpen(false);
    await deps.onChatUpdated();
    deps.onChatsChanged();
  };

  const restart = async () => {
    if (deps.isStreaming()) return;
    const ok = await confirmDialog(RESTART_QUESTION, {
      title: CHAT_RESTART,
      kind: 'warning',
      okLabel: RESTART_CONFIRM,
      cancelLabel: RESTART_CANCEL,
    });
    if (!ok) return;
    try {
      await CommandClient.resetChat(chatId);
      deps.onRestarted();
      await deps.reread();
      await deps.onChatUpdated();
      deps.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    }
  };

  return {
    greetingIndex,
    switching,
    chooseGreeting: (index: number) => void chooseGreeting(index),
    settingsOpen,
    openSettings: () => setSettingsOpen(true),
    closeSettings: () => setSettingsOpen(false),
    saveSettings,
    restart: () => void restart(),
  };
}
