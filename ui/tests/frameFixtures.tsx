// Records and a booting helper shared by the frame's tests. The App runs
// against the real bridge script (fakeBridge plays the native side) under
// fake timers; `tick` lets timers and the bridge's promises run.

import { act, render } from '@testing-library/react';
import { vi } from 'vitest';
import App from '../src/App';
import type { CharacterDetail, CharacterSummary, ChatDetail, ChatSummary, SettingsWithKey } from '../src/api/types';
import { BUILT_IN_SETTINGS } from '../src/lib/settingsDraft';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

export const settings = (patch: Partial<SettingsWithKey> = {}): SettingsWithKey => ({
  ...BUILT_IN_SETTINGS,
  chatModel: 'model-a',
  hasApiKey: true,
  theme: 'light',
  ...patch,
});

export const summary = (id: string, name = `Герой ${id}`, patch: Partial<CharacterSummary> = {}): CharacterSummary => ({
  id,
  name,
  avatar: null,
  tags: [],
  specVersion: 'V2',
  nsfw: false,
  translatedLangs: [],
  greetingCount: 1,
  createdAt: '2026-01-01T00:00:00+00:00',
  ...patch,
});

export const detail = (id: string, name = `Герой ${id}`): CharacterDetail => ({
  id,
  name,
  avatar: null,
  specVersion: 'V2',
  nsfw: false,
  card: {
    name,
    nickname: '',
    description: '',
    personality: '',
    scenario: '',
    firstMes: 'Привет',
    mesExample: '',
    creatorNotes: '',
    systemPrompt: '',
    postHistoryInstructions: '',
    alternateGreetings: [],
    groupOnlyGreetings: [],
    tags: [],
    creator: '',
    characterVersion: '',
    lore: [],
  },
  translations: {},
  translatedLangs: [],
  greetingCount: 1,
  createdAt: '2026-01-01T00:00:00+00:00',
  aiEdit: { eligible: true, reason: '' },
});

export const chat = (id: string, characterId = 'c1', patch: Partial<ChatSummary> = {}): ChatSummary => ({
  id,
  characterId,
  title: `Чат ${id}`,
  characterName: `Герой ${characterId}`,
  avatar: null,
  updatedAt: '2026-01-01T00:00:00+00:00',
  lastMessage: '',
  pinned: false,
  greetingIndex: 0,
  ...patch,
});

export const chatDetail = (id: string, characterId = 'c1'): ChatDetail => ({
  chat: chat(id, characterId),
  character: summary(characterId),
  messages: [],
  settings: {
    model: '',
    replyLength: 'medium',
    maxTokens: 900,
    userName: '',
    userAge: '',
    userDescription: '',
    authorNote: '',
  },
});

/** Lets `ms` of fake time pass, and every promise that becomes ready run. */
export async function tick(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export interface BootOptions {
  pinEnabled?: boolean;
  locked?: boolean;
  settings?: SettingsWithKey;
  characters?: CharacterSummary[];
  chats?: ChatSummary[];
  route?: { chatId: string | null; characterId: string | null };
}

/** A bridge whose back end answers the boot and first-load commands. */
export function bootBridge(o: BootOptions = {}): FakeBridge {
  const bridge = installFakeBridge();
  let locked = o.locked ?? false;
  const pinEnabled = o.pinEnabled ?? locked;
  bridge.on('security_status', () => ({ pinEnabled, locked }));
  bridge.on('lock_app', () => {
    locked = true;
    return null;
  });
  bridge.on('verify_pin', (args) => {
    if (args.pin !== '1234') throw 'Неверный PIN';
    locked = false;
    return null;
  });
  bridge.on('get_settings', () => o.settings ?? settings());
  bridge.on('list_characters', () => o.characters ?? []);
  bridge.on('list_chats', () => o.chats ?? []);
  bridge.on('startup_route', () => o.route ?? { chatId: null, characterId: null });
  bridge.on('test_api_key', () => 'ok');
  bridge.on('save_settings', () => null);
  bridge.on('get_character', (args) => detail(args.id as string));
  bridge.on('latest_chat_for_character', () => null);
  bridge.on('get_chat', (args) => chatDetail(args.id as string));
  return bridge;
}

/** Renders App and lets the boot and the first load finish. */
export async function renderApp() {
  const view = render(<App />);
  await tick();
  await tick();
  return view;
}

export const commands = (bridge: FakeBridge) => bridge.calls.map((c) => c.cmd);
