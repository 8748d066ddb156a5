// The operations App hands to the screens, run against the real bridge script
// with the real area reducers (no React): command order, state and texts.

import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SettingsWithKey } from '../src/api/types';
import { chatsReducer, initialChats } from '../src/state/chats';
import { initialLibrary, libraryReducer } from '../src/state/library';
import type { ToastKind } from '../src/state/notifications';
import { createAppOps, type Snapshot } from '../src/state/ops';
import { initialSecurity, securityReducer } from '../src/state/security';
import { initialSession, sessionReducer } from '../src/state/session';
import { BUILT_IN_SETTINGS } from '../src/lib/settingsDraft';
import { initialSettings, settingsReducer } from '../src/state/settings';
import { initialTranslation, translationReducer, type TranslationState } from '../src/state/translation';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { chat, chatDetail, commands, detail, settings, summary } from './frameFixtures';

function harness(_bridge: FakeBridge, init: (s: Snapshot) => void = () => {}) {
  const state: Snapshot & { translation: TranslationState } = {
    library: initialLibrary,
    chats: initialChats,
    session: initialSession(true),
    security: initialSecurity,
    settings: { ...initialSettings, settings: settings() },
    translation: initialTranslation,
  };
  init(state);
  const toasts: Array<[ToastKind, string]> = [];
  const actions: unknown[] = [];
  let lockedMirror = false;
  const ops = createAppOps({
    get: () => state,
    library: (a) => (actions.push(a), (state.library = libraryReducer(state.library, a))),
    chats: (a) => (actions.push(a), (state.chats = chatsReducer(state.chats, a))),
    session: (a) => (state.session = sessionReducer(state.session, a)),
    security: (a) => (state.security = securityReducer(state.security, a)),
    settings: (a) => (state.settings = settingsReducer(state.settings, a)),
    translation: (a) => (state.translation = translationReducer(state.translation, a)),
    showToast: (kind, text) => toasts.push([kind, text]),
    setLockedMirror: (l) => (lockedMirror = l),
    closeUpdatesForLock: vi.fn(),
    firstLoadStarted: () => true,
    hasUnsavedChanges: () => false,
  });
  return { ops, state, toasts, actions, locked: () => lockedMirror };
}

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on('list_characters', () => [summary('c1')]);
  bridge.on('list_chats', () => [chat('h1')]);
  bridge.on('get_character', (a) => detail(a.id as string));
  bridge.on('latest_chat_for_character', () => chat('h1'));
  bridge.on('get_chat', (a) => chatDetail(a.id as string));
  bridge.on('get_settings', () => settings());
  bridge.on('save_settings', () => null);
});

const withOpenCharacter = (s: Snapshot) => {
  s.library = { ...s.library, openCharacter: detail('c1'), lastChat: chat('h1') };
};
const fail = (text: string) => () => {
  throw text;
};
const args = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('opening and navigation', () => {
  it('opening a character asks for it and its last chat at once and switches screens', async () => {
    const h = harness(bridge, (s) => (s.session = { ...s.session, screen: 'chats' }));
    await h.ops.openCharacter('c1');
    expect(commands(bridge)).toEqual(['get_character', 'latest_chat_for_character']);
    expect(h.state.session.screen).toBe('characters');
    expect(h.state.library.openCharacter?.id).toBe('c1');
    expect(h.state.library.lastChat?.id).toBe('h1');
  });

  it('starting a chat creates it, reads the list, shows it and closes the character', async () => {
    bridge.on('create_chat', () => chatDetail('h9'));
    const h = harness(bridge, withOpenCharacter);
    await h.ops.startChat(2);
    expect(commands(bridge)).toEqual(['create_chat', 'list_chats']);
    expect(args('create_chat')).toEqual([{ characterId: 'c1', greetingIndex: 2 }]);
    expect(h.state.chats).toMatchObject({ selectedId: 'h9', openChat: { chat: { id: 'h9' } } });
    expect(h.state.session.screen).toBe('chats');
    expect(h.state.library.openCharacter).toBeNull();
  });

  it('navigating closes what the target screen had open', () => {
    const h = harness(bridge, (s) => {
      withOpenCharacter(s);
      s.chats = { ...s.chats, openChat: chatDetail('h1'), selectedId: 'h1' };
    });
    h.ops.navigate('chats');
    expect(h.state.chats).toMatchObject({ openChat: null, selectedId: null });
    expect(h.state.library.openCharacter).not.toBeNull();
    h.ops.navigate('characters');
    expect(h.state.library.openCharacter).toBeNull();
  });

  it('opening the settings loads the models once when the list is empty', async () => {
    const list = bridge.defer('list_models');
    const h = harness(bridge);
    h.ops.openSettings();
    h.ops.openSettings();
    await list.started;
    list.answer([{ id: 'm', ownedBy: 'x' }]);
    await vi.waitFor(() => expect(h.state.settings.modelsLoading).toBe(false));
    expect(commands(bridge)).toEqual(['list_models']);
    expect(h.state.settings.models).toEqual([{ id: 'm', ownedBy: 'x' }]);
    h.ops.openSettings();
    expect(commands(bridge)).toEqual(['list_models']);
  });
});

describe('lists read again', () => {
  // The action itself may outlive the render (React keeps the last one a
  // reducer applied), so it must not carry copies of the items held.
  it.each([
    {
      what: 'the library',
      cmd: 'list_characters',
      answer: () => [summary('c1', 'Аня', { avatar: 'data:image/jpeg;base64,AAAA' }), summary('c2', 'Новое имя')],
      held: (s: Snapshot) => (s.library = { ...s.library, characters: [summary('c1', 'Аня', { avatar: 'data:image/jpeg;base64,AAAA' }), summary('c2')] }),
      items: (s: Snapshot) => s.library.characters,
      reload: (ops: ReturnType<typeof harness>['ops']) => ops.charactersChanged(),
    },
    {
      what: 'the chats',
      cmd: 'list_chats',
      answer: () => [chat('h1', 'c1', { avatar: 'data:image/jpeg;base64,AAAA' }), chat('h2', 'c1', { title: 'Новый' })],
      held: (s: Snapshot) => (s.chats = { ...s.chats, chats: [chat('h1', 'c1', { avatar: 'data:image/jpeg;base64,AAAA' }), chat('h2')] }),
      items: (s: Snapshot) => s.chats.chats,
      reload: (ops: ReturnType<typeof harness>['ops']) => ops.reloadChats(),
    },
  ])('$what: the dispatched list holds the unchanged items already held, the changed one as read', async ({ cmd, answer, held, items, reload }) => {
    bridge.on(cmd, answer);
    const h = harness(bridge, held);
    const before = items(h.state);
    await reload(h.ops);
    expect(h.actions).toHaveLength(1);
    const action = h.actions[0] as { characters?: unknown[]; chats?: unknown[] };
    const sent = action.characters ?? action.chats ?? [];
    expect(sent[0]).toBe(before[0]);
    expect(sent[1]).not.toBe(before[1]);
    expect(sent).toEqual(answer());
    expect(items(h.state)).toEqual(answer());
    expect(items(h.state)[0]).toBe(before[0]);
  });
});

describe('import through the dialog', () => {
  it('asks for several PNG files; a single answer counts as one; cancelled does nothing', async () => {
    bridge.on('import_cards', () => []);
    const h = harness(bridge);
    bridge.onShell('dialog_open', () => null);
    await h.ops.importViaDialog();
    expect(commands(bridge)).toEqual([]);
    expect(bridge.shellCalls[0].args).toEqual({
      multiple: true,
      filters: [{ name: 'Character Card PNG', extensions: ['png'] }],
    });
    bridge.onShell('dialog_open', () => '/x/one.png');
    await h.ops.importViaDialog();
    expect(args('import_cards')).toEqual([{ paths: ['/x/one.png'] }]);
    expect(h.state.library.importing).toBe(false);
  });

  it('a failed command shows its text and clears importing', async () => {
    bridge.on('import_cards', fail('нет доступа'));
    const h = harness(bridge);
    await h.ops.importPaths(['/a.png']);
    expect(h.toasts).toEqual([['error', 'нет доступа']]);
    expect(h.state.library.importing).toBe(false);
  });
});

describe('translation', () => {
  it.each([
    ['card', 'translate_character', 'Перевод готов'],
    ['greetings', 'translate_greetings', 'Первые сообщения переведены'],
  ] as const)('%s: marks, translates, reloads all three, confirms, unmarks', async (what, cmd, text) => {
    const h = harness(bridge, withOpenCharacter);
    h.state.settings = { ...h.state.settings, settings: settings({ targetLang: 'en' }) };
    const run = bridge.defer(cmd);
    const done = h.ops.translate(what);
    expect(h.state.translation.translating.c1).toBe(true);
    expect(await run.started).toEqual({ id: 'c1', lang: 'en' });
    run.answer(3);
    await done;
    expect(commands(bridge).slice(1).sort()).toEqual(['get_character', 'list_characters', 'list_chats']);
    expect(h.toasts).toEqual([['success', text]]);
    expect(h.state.translation).toEqual(initialTranslation);
  });

  it('a cancellation reloads and says so; another failure is an error', async () => {
    const h = harness(bridge, withOpenCharacter);
    bridge.on('translate_character', fail('Перевод отменён'));
    await h.ops.translate('card');
    expect(commands(bridge).slice(1).sort()).toEqual(['get_character', 'list_characters', 'list_chats']);
    bridge.on('translate_character', fail('HTTP 500'));
    await h.ops.translate('card');
    expect(h.toasts).toEqual([
      ['info', 'Перевод отменён'],
      ['error', 'HTTP 500'],
    ]);
    expect(h.state.translation).toEqual(initialTranslation);
  });
});

describe('saving edited fields', () => {
  beforeEach(() => {
    bridge.on('update_character_text', () => null);
    bridge.on('rename_character', () => null);
  });

  it('in a translation: the name first as a field, then every field in order, all in that language', async () => {
    const h = harness(bridge, withOpenCharacter);
    await h.ops.saveFields({ description: 'd', first_mes: 'f' }, '  Новое  ', 'en');
    expect(bridge.calls.slice(0, 3)).toEqual([
      { cmd: 'update_character_text', args: { id: 'c1', path: 'name', text: 'Новое', lang: 'en' } },
      { cmd: 'update_character_text', args: { id: 'c1', path: 'description', text: 'd', lang: 'en' } },
      { cmd: 'update_character_text', args: { id: 'c1', path: 'first_mes', text: 'f', lang: 'en' } },
    ]);
    expect(h.toasts).toEqual([['success', 'Сохранено']]);
  });

  it('the card itself: a rename, then the fields without a language; a blank name is skipped', async () => {
    const h = harness(bridge, withOpenCharacter);
    await h.ops.saveFields({ scenario: 's' }, 'Новое', null);
    expect(bridge.calls.slice(0, 2)).toEqual([
      { cmd: 'rename_character', args: { id: 'c1', name: 'Новое' } },
      { cmd: 'update_character_text', args: { id: 'c1', path: 'scenario', text: 's', lang: null } },
    ]);
    bridge.calls.length = 0;
    await h.ops.saveFields({ scenario: 's' }, '   ', null);
    expect(commands(bridge)[0]).toBe('update_character_text');
  });

  it('a failure stops the sequence and goes back to the caller', async () => {
    bridge.on('update_character_text', (a) => {
      if (a.path === 'b') throw 'Поле не найдено';
      return null;
    });
    const h = harness(bridge, withOpenCharacter);
    await expect(h.ops.saveFields({ a: '1', b: '2', c: '3' }, '', null)).rejects.toBe('Поле не найдено');
    expect(args('update_character_text').map((a) => a.path)).toEqual(['a', 'b']);
    expect(h.toasts).toEqual([]);
  });
});

describe('picture and NSFW', () => {
  it('a chosen picture becomes the crop source; the crop replaces it and confirms', async () => {
    bridge.onShell('dialog_open', () => '/p/me.webp');
    bridge.on('read_image_data_url', () => 'data:image/webp;base64,AA');
    bridge.on('replace_character_image_data', () => null);
    const h = harness(bridge, withOpenCharacter);
    await h.ops.replaceImage();
    expect(bridge.shellCalls[0].args).toEqual({
      multiple: false,
      filters: [{ name: 'Изображение', extensions: ['png', 'jpg', 'jpeg', 'webp'] }],
    });
    expect(h.state.session.cropSource).toBe('data:image/webp;base64,AA');
    await h.ops.finishCrop('data:image/jpeg;base64,BB');
    expect(h.state.session.cropSource).toBeNull();
    expect(commands(bridge)).toEqual([
      'read_image_data_url',
      'replace_character_image_data',
      'get_character',
      'list_characters',
    ]);
    expect(args('replace_character_image_data')).toEqual([{ id: 'c1', dataUrl: 'data:image/jpeg;base64,BB' }]);
    expect(h.toasts).toEqual([['success', 'Картинка обновлена']]);
  });

  it.each([[null], [['/a.png', '/b.png']]])('a dialog answer of %j does nothing', async (answer) => {
    bridge.onShell('dialog_open', () => answer);
    const h = harness(bridge, withOpenCharacter);
    await h.ops.replaceImage();
    expect(commands(bridge)).toEqual([]);
    expect(h.state.session.cropSource).toBeNull();
  });

  it.each([
    [true, 'NSFW включён'],
    [false, 'NSFW выключен'],
  ])('NSFW %s: set, reload, confirm', async (nsfw, text) => {
    bridge.on('set_character_nsfw', () => null);
    const h = harness(bridge, withOpenCharacter);
    await h.ops.toggleNsfw(nsfw);
    expect(bridge.calls[0]).toEqual({ cmd: 'set_character_nsfw', args: { id: 'c1', nsfw } });
    expect(commands(bridge).slice(1).sort()).toEqual(['get_character', 'list_characters']);
    expect(h.toasts).toEqual([['success', text]]);
  });
});

describe('export', () => {
  beforeEach(() => {
    bridge.on('export_character', (a) => a.dest);
  });

  it('from the detail view: the card name and the shown language', async () => {
    bridge.onShell('dialog_save', () => '/out/x.png');
    const h = harness(bridge, (s) => {
      s.library = { ...s.library, openCharacter: { ...detail('c1'), card: { ...detail('c1').card, name: 'A/B: C' } } };
    });
    await h.ops.exportFromDetail('en');
    expect(bridge.shellCalls[0].args).toEqual({
      defaultPath: 'A_B_ C (EN).png',
      filters: [{ name: 'Character Card PNG', extensions: ['png'] }],
    });
    expect(args('export_character')).toEqual([{ id: 'c1', lang: 'en', dest: '/out/x.png' }]);
    expect(h.toasts).toEqual([['success', 'Карточка экспортирована']]);
  });

  it.each([
    [['en'], 'en', 'Герой c1 (EN).png'],
    [['de'], 'original', 'Герой c1.png'],
  ])('from the library with translations %j exports %s', async (langs, lang, name) => {
    bridge.onShell('dialog_save', () => '/out/x.png');
    const h = harness(bridge);
    h.state.settings = { ...h.state.settings, settings: settings({ targetLang: 'en' }) };
    await h.ops.exportFromLibrary(summary('c1', 'Герой c1', { translatedLangs: langs }));
    expect(bridge.shellCalls[0].args.defaultPath).toBe(name);
    expect(args('export_character')[0].lang).toBe(lang);
  });

  it('a cancelled save dialog exports nothing', async () => {
    bridge.onShell('dialog_save', () => null);
    const h = harness(bridge);
    await h.ops.exportCharacter('c1', '', 'original');
    expect(bridge.shellCalls[0].args.defaultPath).toBe('character.png');
    expect(commands(bridge)).toEqual([]);
    expect(h.toasts).toEqual([]);
  });
});

describe('deleting and duplicating', () => {
  it('a character: asks with its name, deletes, closes everything, reads both lists', async () => {
    bridge.onShell('dialog_confirm', () => true);
    bridge.on('delete_character', () => null);
    const h = harness(bridge, (s) => {
      withOpenCharacter(s);
      s.chats = { ...s.chats, openChat: chatDetail('h1'), selectedId: 'h1' };
    });
    await h.ops.deleteCharacter('c1', 'Анна');
    expect(bridge.shellCalls[0].args).toEqual({
      message: 'Удалить «\u2068Анна\u2069» и все его чаты?',
      title: 'Удалить персонажа',
      kind: 'warning',
      okLabel: 'Удалить',
      cancelLabel: 'Отмена',
    });
    expect(commands(bridge).slice(0, 1)).toEqual(['delete_character']);
    expect(commands(bridge).slice(1).sort()).toEqual(['list_characters', 'list_chats']);
    expect(h.state.library).toMatchObject({ openCharacter: null, lastChat: null });
    expect(h.state.chats).toMatchObject({ openChat: null, selectedId: null });
    expect(h.toasts).toEqual([['success', 'Персонаж удалён']]);
  });

  it('declined confirmations send nothing', async () => {
    bridge.onShell('dialog_confirm', () => false);
    const h = harness(bridge);
    await h.ops.deleteCharacter('c1', 'Анна');
    await h.ops.deleteChat('h1');
    expect(commands(bridge)).toEqual([]);
    expect(bridge.shellCalls[1].args).toMatchObject({ message: 'Удалить этот чат?', title: 'Удалить чат' });
  });

  it('a chat: closes it only when it was the selected one', async () => {
    bridge.onShell('dialog_confirm', () => true);
    bridge.on('delete_chat', () => null);
    const h = harness(bridge, (s) => (s.chats = { ...s.chats, openChat: chatDetail('h1'), selectedId: 'h1' }));
    await h.ops.deleteChat('h2');
    expect(h.state.chats.selectedId).toBe('h1');
    await h.ops.deleteChat('h1');
    expect(h.state.chats.selectedId).toBeNull();
    expect(commands(bridge)).toEqual(['delete_chat', 'list_chats', 'delete_chat', 'list_chats']);
    expect(h.toasts).toEqual([
      ['success', 'Чат удалён'],
      ['success', 'Чат удалён'],
    ]);
  });

  it.each([
    [true, ['duplicate_character', 'list_characters', 'get_character', 'latest_chat_for_character']],
    [false, ['duplicate_character', 'list_characters']],
  ])('duplicating (open the copy: %s)', async (open, expected) => {
    bridge.on('duplicate_character', () => summary('copy'));
    const h = harness(bridge);
    await h.ops.duplicateCharacter('c1', open);
    expect(commands(bridge)).toEqual(expected);
    expect(h.toasts).toEqual([['success', 'Копия персонажа создана']]);
    expect(h.state.library.openCharacter?.id ?? null).toBe(open ? 'copy' : null);
  });
});

describe('chat rename and pin', () => {
  it('update the open chat from the answer or the flag', async () => {
    bridge.on('rename_chat', (a) => ({ ...chat('h1'), title: a.title }));
    bridge.on('set_chat_pinned', () => null);
    const h = harness(bridge, (s) => (s.chats = { ...s.chats, openChat: chatDetail('h1'), selectedId: 'h1' }));
    await h.ops.renameChat('h1', 'Вечер');
    await h.ops.pinChat('h1', true);
    expect(commands(bridge)).toEqual(['rename_chat', 'list_chats', 'set_chat_pinned', 'list_chats']);
    expect(h.state.chats.openChat?.chat).toMatchObject({ title: 'Вечер', pinned: true });
  });
});

describe('saving the settings', () => {
  beforeEach(() => {
    bridge.on('test_api_key', () => 'ok');
    bridge.on('set_api_key', () => null);
  });

  it('with a key: test with the chat model (else the translation model), store, save, read back', async () => {
    const h = harness(bridge, (s) => (s.session = { ...s.session, dialogs: { ...s.session.dialogs, settings: true } }));
    const edited = settings({ chatModel: '', translationModel: 'tm' });
    await h.ops.saveSettings(edited, 'sk-new');
    expect(commands(bridge)).toEqual(['test_api_key', 'set_api_key', 'save_settings', 'get_settings']);
    expect(args('test_api_key')[0]).toMatchObject({ key: 'sk-new', model: 'tm' });
    expect(args('save_settings')[0].settings).toEqual(edited);
    expect(h.state.session.dialogs.settings).toBe(false);
    expect(h.toasts).toEqual([['success', 'Настройки сохранены']]);
  });

  it('a key without any model fails before any command; a key failing its test is never stored', async () => {
    const h = harness(bridge);
    await expect(h.ops.saveSettings(settings({ chatModel: '', translationModel: '' }), 'k')).rejects.toBe(
      'Выберите модель nano-gpt для проверки ключа',
    );
    expect(commands(bridge)).toEqual([]);
    bridge.on('test_api_key', fail('401 Unauthorized'));
    await expect(h.ops.saveSettings(settings(), 'k')).rejects.toBe('401 Unauthorized');
    expect(commands(bridge)).toEqual(['test_api_key']);
  });

  it('over the built-in fallback: reads the stored settings first and saves only the edits onto them', async () => {
    bridge.on('get_settings', () => settings({ userName: 'Анна', chatModel: 'stored' }));
    const h = harness(bridge, (s) => (s.settings = { ...s.settings, settings: { ...BUILT_IN_SETTINGS }, fallback: true }));
    const edited: SettingsWithKey = { ...BUILT_IN_SETTINGS, temperature: 0.3 };
    await h.ops.saveSettings(edited, null);
    expect(commands(bridge)).toEqual(['get_settings', 'save_settings', 'get_settings']);
    expect(args('save_settings')[0].settings).toMatchObject({ userName: 'Анна', chatModel: 'stored', temperature: 0.3 });
  });

  it('over the fallback with unreadable settings: refuses and saves nothing', async () => {
    bridge.on('get_settings', fail('disk I/O error'));
    const h = harness(bridge, (s) => (s.settings = { ...s.settings, settings: { ...BUILT_IN_SETTINGS }, fallback: true }));
    await expect(h.ops.saveSettings({ ...BUILT_IN_SETTINGS }, null)).rejects.toBe('disk I/O error');
    expect(commands(bridge)).toEqual(['get_settings']);
  });
});

describe('deleting data', () => {
  const settingsOpen = (s: Snapshot) => {
    withOpenCharacter(s);
    s.chats = { ...s.chats, openChat: chatDetail('h1'), selectedId: 'h1' };
    s.session = { ...s.session, dialogs: { ...s.session.dialogs, settings: true, wizard: true } };
  };

  it('all characters', async () => {
    bridge.on('delete_all_characters', () => 3);
    const h = harness(bridge, settingsOpen);
    await h.ops.deleteAllCharacters();
    expect(commands(bridge)[0]).toBe('delete_all_characters');
    expect(h.state.library.openCharacter).toBeNull();
    expect(h.state.chats.openChat).toBeNull();
    expect(h.state.session.dialogs.settings).toBe(false);
    expect(h.toasts).toEqual([['success', 'Все персонажи и их чаты удалены']]);
  });

  it('all chats', async () => {
    bridge.on('delete_all_chats', () => 2);
    const h = harness(bridge, settingsOpen);
    await h.ops.deleteAllChats();
    expect(commands(bridge)).toEqual(['delete_all_chats', 'list_chats']);
    expect(h.state.library.openCharacter).not.toBeNull();
    expect(h.state.chats.openChat).toBeNull();
    expect(h.toasts).toEqual([['success', 'Все чаты удалены']]);
  });

  it('settings and key: storage cleared, PIN gone, onboarding opened, no notification', async () => {
    localStorage.setItem('vennic:favorite-characters', '["c1"]');
    localStorage.setItem('unrelated', 'x');
    bridge.on('delete_all_settings_and_key', () => null);
    bridge.on('security_status', () => ({ pinEnabled: false, locked: false }));
    const h = harness(bridge, (s) => {
      settingsOpen(s);
      s.security = { ...s.security, status: { pinEnabled: true, locked: false } };
    });
    await h.ops.deleteAllSettings();
    expect(commands(bridge)).toEqual(['delete_all_settings_and_key', 'get_settings', 'security_status']);
    expect(localStorage.getItem('vennic:favorite-characters')).toBeNull();
    expect(localStorage.getItem('unrelated')).toBe('x');
    expect(h.state.security.status.pinEnabled).toBe(false);
    expect(h.state.session.dialogs).toMatchObject({ settings: false, wizard: false, onboarding: true });
    expect(h.state.chats.openChat).toBeNull();
    expect(h.toasts).toEqual([]);
  });

  it('failures go back to the dialog', async () => {
    bridge.on('delete_all_chats', fail('database is locked'));
    const h = harness(bridge, settingsOpen);
    await expect(h.ops.deleteAllChats()).rejects.toBe('database is locked');
    expect(h.state.session.dialogs.settings).toBe(true);
  });
});

describe('dialog outcomes', () => {
  it('a created character: closes the creators, reads both lists, opens it', async () => {
    const h = harness(bridge, (s) => (s.session = { ...s.session, dialogs: { ...s.session.dialogs, quickCreate: true } }));
    await h.ops.created('new');
    expect(h.state.session.dialogs.quickCreate).toBe(false);
    expect(commands(bridge).slice(2)).toEqual(['get_character', 'latest_chat_for_character']);
    expect(h.state.library.openCharacter?.id).toBe('new');
  });

  it('an applied AI edit reloads and confirms', async () => {
    const h = harness(bridge, (s) => {
      withOpenCharacter(s);
      s.session = { ...s.session, aiEditId: 'c1' };
    });
    await h.ops.aiEditApplied();
    expect(h.state.session.aiEditId).toBeNull();
    expect(commands(bridge).sort()).toEqual(['get_character', 'list_characters', 'list_chats']);
    expect(h.toasts).toEqual([['success', 'Карточка изменена']]);
  });

  it('finishing onboarding reads the settings and lists, closes it and opens the character', async () => {
    const h = harness(bridge, (s) => (s.session = { ...s.session, dialogs: { ...s.session.dialogs, onboarding: true } }));
    await h.ops.finishOnboarding('c1');
    expect(commands(bridge).slice(0, 1)).toEqual(['get_settings']);
    expect(h.state.session.dialogs.onboarding).toBe(false);
    expect(h.state.library.openCharacter?.id).toBe('c1');
  });
});

describe('locking now', () => {
  it('only with a PIN; closes the windows and raises the mirror', async () => {
    bridge.on('lock_app', () => null);
    const h = harness(bridge, (s) => (s.session = { ...s.session, dialogs: { ...s.session.dialogs, settings: true } }));
    await h.ops.lockNow();
    expect(commands(bridge)).toEqual([]);
    h.state.security = { ...h.state.security, status: { pinEnabled: true, locked: false } };
    await h.ops.lockNow();
    expect(commands(bridge)).toEqual(['lock_app']);
    expect(h.state.security).toMatchObject({ locked: true, status: { locked: true } });
    expect(h.state.session.dialogs.settings).toBe(false);
    expect(h.locked()).toBe(true);
  });
});
