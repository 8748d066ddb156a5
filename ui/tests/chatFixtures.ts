// Small records for the chat screen's tests.

import { vi } from 'vitest';
import type { CharacterSummary, ChatDetail, ChatSettings, ChatSummary, Message, SettingsWithKey } from '../src/api/types';
import { DEFAULT_BACKDROP } from '../src/lib/backdrop';
import type { ChatPaneProps } from '../src/screens/chats/ChatPane';

export const character = (over: Partial<CharacterSummary> = {}): CharacterSummary => ({
  id: 'c1',
  name: 'Анна',
  avatar: null,
  tags: [],
  specVersion: 'V2',
  nsfw: false,
  translatedLangs: [],
  greetingCount: 1,
  createdAt: '2026-06-01T10:00:00+00:00',
  ...over,
});

export const summary = (over: Partial<ChatSummary> = {}): ChatSummary => ({
  id: 'h1',
  characterId: 'c1',
  title: 'Анна',
  characterName: 'Анна',
  avatar: null,
  updatedAt: '2026-06-10T09:00:00+00:00',
  lastMessage: '',
  pinned: false,
  greetingIndex: 0,
  ...over,
});

export const chatSettings = (over: Partial<ChatSettings> = {}): ChatSettings => ({
  model: '',
  replyLength: 'medium',
  maxTokens: 0,
  userName: '',
  userAge: '',
  userDescription: '',
  authorNote: '',
  ...over,
});

let stamp = 0;
export const message = (role: Message['role'], content: string, id = `m${++stamp}`): Message => ({
  id,
  role,
  content,
  createdAt: '2026-06-10T09:00:00+00:00',
});

export const detail = (
  messages: Message[],
  over: { chat?: Partial<ChatSummary>; character?: Partial<CharacterSummary>; settings?: Partial<ChatSettings> } = {},
): ChatDetail => ({
  chat: summary(over.chat),
  character: character(over.character),
  messages,
  settings: chatSettings(over.settings),
});

export const globalSettings = (over: Partial<SettingsWithKey> = {}): SettingsWithKey => ({
  targetLang: 'ru',
  translationModel: 'a/model',
  chatModel: 'a/model',
  userName: '',
  userAge: '',
  userDescription: '',
  temperature: 0.8,
  maxTokens: 0,
  defaultReplyLength: 'medium',
  theme: 'light',
  baseUrl: '',
  promptRules: '',
  promptVoice: '',
  promptStyle: '',
  chatBackdrop: '',
  telemetryEnabled: true,
  lockAutoMinutes: 0,
  hasApiKey: true,
  ...over,
});

/** ChatPane's props for `chat`: an open, unlocked pane, every callback a mock. */
export const paneProps = (chat: ChatDetail, over: Partial<ChatPaneProps> = {}): ChatPaneProps => ({
  locked: false,
  detail: chat,
  chatReady: true,
  profileOpen: false,
  backdrop: DEFAULT_BACKDROP,
  onBackdropChange: vi.fn(),
  onBack: vi.fn(),
  onToggleProfile: vi.fn(),
  onOpenProfile: vi.fn(),
  onOpenSettings: vi.fn(),
  onDeleteChat: vi.fn(),
  onChatsChanged: vi.fn(),
  onChatUpdated: vi.fn(),
  models: [],
  modelsLoading: false,
  onRefreshModels: vi.fn(),
  globalProfile: globalSettings(),
  ...over,
});
