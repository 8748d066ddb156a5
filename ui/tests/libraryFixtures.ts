// Records for the library and character page tests, and a small in-memory
// back end behind the real bridge script for the tests that go through App.

import { BUILT_IN_SETTINGS } from '../src/lib/settingsDraft';
import type { CardView, CharacterDetail, CharacterSummary, ChatSummary, SettingsWithKey } from '../src/api/types';
import type { FakeBridge } from './fakeBridge';

export function summary(id: string, name: string, extra: Partial<CharacterSummary> = {}): CharacterSummary {
  return {
    id,
    name,
    avatar: null,
    tags: [],
    specVersion: 'V2',
    nsfw: false,
    translatedLangs: [],
    greetingCount: 1,
    createdAt: '2026-12-01T10:00:00+00:00',
    ...extra,
  };
}

export function card(extra: Partial<CardView> = {}): CardView {
  return {
    name: 'Анна',
    nickname: '',
    description: '',
    personality: '',
    scenario: '',
    firstMes: '',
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
    ...extra,
  };
}

export function detail(cardView: CardView, extra: Partial<CharacterDetail> = {}): CharacterDetail {
  return {
    id: 'c1',
    name: cardView.name,
    avatar: null,
    specVersion: 'V3',
    nsfw: false,
    card: cardView,
    translations: {},
    translatedLangs: [],
    greetingCount: cardView.alternateGreetings.length + 1,
    createdAt: '2026-12-01T10:00:00+00:00',
    aiEdit: { eligible: true, reason: '' },
    ...extra,
  };
}

export function chat(id: string, title: string, extra: Partial<ChatSummary> = {}): ChatSummary {
  return {
    id,
    characterId: 'c1',
    title,
    characterName: 'Анна',
    avatar: null,
    updatedAt: '2026-12-05T10:00:00+00:00',
    lastMessage: '',
    pinned: false,
    greetingIndex: 0,
    ...extra,
  };
}

export const SETTINGS: SettingsWithKey = { ...BUILT_IN_SETTINGS, hasApiKey: true, chatModel: 'm', targetLang: 'ru' };

/** Answers the boot and list commands so that App shows the library. */
export function serveLibrary(bridge: FakeBridge, characters: CharacterSummary[], settings: SettingsWithKey = SETTINGS) {
  bridge.on('security_status', () => ({ pinEnabled: false, locked: false }));
  bridge.on('get_settings', () => settings);
  bridge.on('list_characters', () => characters);
  bridge.on('list_chats', () => []);
  bridge.on('startup_route', () => ({ characterId: null, chatId: null }));
  bridge.on('test_api_key', () => 'Ключ работает');
  bridge.on('latest_chat_for_character', () => null);
}
