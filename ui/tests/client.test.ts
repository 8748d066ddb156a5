import { beforeEach, describe, expect, it } from 'vitest';
import { BRIDGE_MISSING } from '../src/api/bridge';
import { CommandClient, errorText, isCancellation } from '../src/api/client';
import type {
  AiEditDraft,
  ChatSettings,
  CreatorContext,
  PersonalityOption,
  PhotoAnalysis,
  QuickCharacterDraft,
  SaveCharacterRequest,
  Settings,
} from '../src/api/types';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const settings = { targetLang: 'ru', theme: 'dark' } as Settings;
const chatSettings = { model: 'm', replyLength: 'short' } as ChatSettings;
const context = { name: 'Ада', age: 30, nsfw: false } as CreatorContext;
const personality = { title: 'Тихая', intimate: '' } as PersonalityOption;
const analysis: PhotoAnalysis = { appearance: 'a', clothing: 'c', age: 25 };
const quickDraft = { name: 'Ада', age: 30, openings: [] } as unknown as QuickCharacterDraft;
const editDraft = { name: 'Ада', age: null, gender: null } as AiEditDraft;
const saveRequest = { name: 'Ада', alternateGreetings: ['x'] } as SaveCharacterRequest;

type Row = [label: string, call: () => Promise<unknown>, cmd: string, args: Record<string, unknown>];

// Every operation with the command and the exact arguments that cross the bridge.
const rows: Row[] = [
  ['listCharacters', () => CommandClient.listCharacters(), 'list_characters', {}],
  ['getCharacter', () => CommandClient.getCharacter('c1'), 'get_character', { id: 'c1' }],
  ['deleteCharacter', () => CommandClient.deleteCharacter('c1'), 'delete_character', { id: 'c1' }],
  ['duplicateCharacter', () => CommandClient.duplicateCharacter('c1'), 'duplicate_character', { id: 'c1' }],
  ['setCharacterNsfw', () => CommandClient.setCharacterNsfw('c1', true), 'set_character_nsfw', { id: 'c1', nsfw: true }],
  ['updateCharacterText', () => CommandClient.updateCharacterText('c1', 'lore:0:key:1', 'т', 'en'), 'update_character_text',
    { id: 'c1', path: 'lore:0:key:1', text: 'т', lang: 'en' }],
  ['updateCharacterText without lang', () => CommandClient.updateCharacterText('c1', 'name', 'Ада', null),
    'update_character_text', { id: 'c1', path: 'name', text: 'Ада', lang: null }],
  ['renameCharacter', () => CommandClient.renameCharacter('c1', 'Ада'), 'rename_character', { id: 'c1', name: 'Ада' }],
  ['replaceCharacterImage', () => CommandClient.replaceCharacterImage('c1', '/p.png'), 'replace_character_image',
    { id: 'c1', source: '/p.png' }],
  ['readImageDataUrl', () => CommandClient.readImageDataUrl('/p.png'), 'read_image_data_url', { path: '/p.png' }],
  ['replaceCharacterImageData', () => CommandClient.replaceCharacterImageData('c1', 'data:x'),
    'replace_character_image_data', { id: 'c1', dataUrl: 'data:x' }],
  ['importCards', () => CommandClient.importCards(['/a.png', '/b.PNG']), 'import_cards', { paths: ['/a.png', '/b.PNG'] }],
  ['importDemoCard', () => CommandClient.importDemoCard(), 'import_demo_card', {}],
  ['openExternal', () => CommandClient.openExternal('https://e.test/'), 'open_external', { url: 'https://e.test/' }],
  ['startupRoute', () => CommandClient.startupRoute(), 'startup_route', {}],
  ['getSettings', () => CommandClient.getSettings(), 'get_settings', {}],
  ['saveSettings', () => CommandClient.saveSettings(settings), 'save_settings', { settings }],
  ['setApiKey', () => CommandClient.setApiKey('k'), 'set_api_key', { key: 'k' }],
  ['hasApiKey', () => CommandClient.hasApiKey(), 'has_api_key', {}],
  ['testApiKey with the stored key', () => CommandClient.testApiKey(null, 'm1'), 'test_api_key', { key: null, model: 'm1', baseUrl: null }],
  ['testApiKey with a typed key', () => CommandClient.testApiKey('k', null), 'test_api_key', { key: 'k', model: null, baseUrl: null }],
  ['testApiKey against an edited address', () => CommandClient.testApiKey('k', 'm', 'http://127.0.0.1:9/v1'), 'test_api_key',
    { key: 'k', model: 'm', baseUrl: 'http://127.0.0.1:9/v1' }],
  ['listModels', () => CommandClient.listModels(), 'list_models', {}],
  ['defaultPrompts', () => CommandClient.defaultPrompts(), 'default_prompts', {}],
  ['translateCharacter', () => CommandClient.translateCharacter('c1', 'en'), 'translate_character', { id: 'c1', lang: 'en' }],
  ['translateGreetings', () => CommandClient.translateGreetings('c1', 'en'), 'translate_greetings', { id: 'c1', lang: 'en' }],
  ['cancelTranslate', () => CommandClient.cancelTranslate('c1'), 'cancel_translate', { id: 'c1' }],
  ['exportCharacter', () => CommandClient.exportCharacter('c1', 'original', '/out.png'), 'export_character',
    { id: 'c1', lang: 'original', dest: '/out.png' }],
  ['listChats', () => CommandClient.listChats(), 'list_chats', {}],
  ['getChat', () => CommandClient.getChat('h1'), 'get_chat', { id: 'h1' }],
  ['updateChatSettings', () => CommandClient.updateChatSettings('h1', chatSettings), 'update_chat_settings',
    { chatId: 'h1', settings: chatSettings }],
  ['createChat without an index', () => CommandClient.createChat('c1'), 'create_chat', { characterId: 'c1', greetingIndex: 0 }],
  ['createChat with an index', () => CommandClient.createChat('c1', 2), 'create_chat', { characterId: 'c1', greetingIndex: 2 }],
  ['deleteChat', () => CommandClient.deleteChat('h1'), 'delete_chat', { id: 'h1' }],
  ['resetChat', () => CommandClient.resetChat('h1'), 'reset_chat', { id: 'h1' }],
  ['setChatGreeting', () => CommandClient.setChatGreeting('h1', 0), 'set_chat_greeting', { chatId: 'h1', greetingIndex: 0 }],
  ['deleteAllCharacters', () => CommandClient.deleteAllCharacters(), 'delete_all_characters', {}],
  ['deleteAllChats', () => CommandClient.deleteAllChats(), 'delete_all_chats', {}],
  ['deleteAllSettingsAndKey', () => CommandClient.deleteAllSettingsAndKey(), 'delete_all_settings_and_key', {}],
  ['renameChat', () => CommandClient.renameChat('h1', 'Т'), 'rename_chat', { id: 'h1', title: 'Т' }],
  ['setChatPinned', () => CommandClient.setChatPinned('h1', false), 'set_chat_pinned', { id: 'h1', pinned: false }],
  ['latestChatForCharacter', () => CommandClient.latestChatForCharacter('c1'), 'latest_chat_for_character',
    { characterId: 'c1' }],
  ['analyzePhoto', () => CommandClient.analyzePhoto('data:image/jpeg;base64,AA'), 'analyze_photo',
    { image: 'data:image/jpeg;base64,AA' }],
  ['suggestRelations', () => CommandClient.suggestRelations(context), 'suggest_relations', { context }],
  ['suggestSituations', () => CommandClient.suggestSituations(context), 'suggest_situations', { context }],
  ['suggestPersonalities', () => CommandClient.suggestPersonalities(context), 'suggest_personalities', { context }],
  ['generateFinalCharacter', () => CommandClient.generateFinalCharacter(context, personality), 'generate_final_character',
    { context, personality }],
  ['cancelCreator', () => CommandClient.cancelCreator(), 'cancel_creator', {}],
  ['saveGeneratedCharacter', () => CommandClient.saveGeneratedCharacter(saveRequest), 'save_generated_character',
    { request: saveRequest }],
  ['quickCreateCharacter', () => CommandClient.quickCreateCharacter('бриф', true, analysis), 'quick_create_character',
    { brief: 'бриф', nsfw: true, analysis }],
  ['quickRefineCharacter', () => CommandClient.quickRefineCharacter('бриф', false, analysis, quickDraft, 'короче'),
    'quick_refine_character', { brief: 'бриф', nsfw: false, analysis, draft: quickDraft, instruction: 'короче' }],
  ['characterAiEditStart', () => CommandClient.characterAiEditStart('c1'), 'character_ai_edit_start', { id: 'c1' }],
  ['characterAiEditRefine', () => CommandClient.characterAiEditRefine(true, editDraft, 'мягче'), 'character_ai_edit_refine',
    { nsfw: true, draft: editDraft, instruction: 'мягче' }],
  ['applyCharacterAiEdit', () => CommandClient.applyCharacterAiEdit('c1', editDraft), 'apply_character_ai_edit',
    { id: 'c1', draft: editDraft }],
  ['cancelGeneration', () => CommandClient.cancelGeneration('h1'), 'cancel_generation', { chatId: 'h1' }],
  ['checkUpdates', () => CommandClient.checkUpdates(), 'check_updates', {}],
  ['releaseHistory', () => CommandClient.releaseHistory(), 'release_history', {}],
  ['sendHeartbeat', () => CommandClient.sendHeartbeat(), 'send_heartbeat', {}],
  ['securityStatus', () => CommandClient.securityStatus(), 'security_status', {}],
  ['verifyPin', () => CommandClient.verifyPin('0123'), 'verify_pin', { pin: '0123' }],
  ['setPin first time', () => CommandClient.setPin('1234'), 'set_pin', { pin: '1234', currentPin: null }],
  ['setPin change', () => CommandClient.setPin('1234', '0000'), 'set_pin', { pin: '1234', currentPin: '0000' }],
  ['disablePin', () => CommandClient.disablePin('0000'), 'disable_pin', { currentPin: '0000' }],
  ['lockApp', () => CommandClient.lockApp(), 'lock_app', {}],
  ['resetPinWithSystemAuth', () => CommandClient.resetPinWithSystemAuth(), 'reset_pin_with_system_auth', {}],
  ['updateMessage', () => CommandClient.updateMessage('h1', 'm1', 'текст'), 'update_message',
    { chatId: 'h1', messageId: 'm1', content: 'текст' }],
  ['deleteMessage', () => CommandClient.deleteMessage('h1', 'm1'), 'delete_message', { chatId: 'h1', messageId: 'm1' }],
  ['suggestReplies with a draft', () => CommandClient.suggestReplies('h1', 'improve', 'привет'), 'suggest_replies',
    { chatId: 'h1', category: 'improve', draft: 'привет' }],
  ['suggestReplies without a draft', () => CommandClient.suggestReplies('h1', 'normal'), 'suggest_replies',
    { chatId: 'h1', category: 'normal', draft: null }],
];

describe('CommandClient', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it.each(rows)('%s sends %s with its argument keys', async (_label, call, cmd, args) => {
    bridge.on(cmd, () => null);
    await call();
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it('has exactly the 63 operations, each covered above', () => {
    const covered = new Set(rows.map(([label]) => label.split(' ')[0]));
    expect(Object.keys(CommandClient).sort()).toEqual([...covered].sort());
    expect(Object.keys(CommandClient)).toHaveLength(63);
  });

  it('answers the value unchanged and forwards a failure text unchanged', async () => {
    const detail = { chat: { id: 'h1' }, messages: [{ id: 'm', content: '' }] };
    bridge.on('get_chat', () => detail);
    bridge.on('verify_pin', () => {
      throw 'Неверный PIN. Осталось попыток: 4';
    });
    await expect(CommandClient.getChat('h1')).resolves.toEqual(detail);
    await expect(CommandClient.verifyPin('1111')).rejects.toBe('Неверный PIN. Осталось попыток: 4');
  });

  it('rejects, without throwing, when the page runs without the bridge', async () => {
    delete window.__VENNIC__;
    const pending = CommandClient.listChats();
    await expect(pending).rejects.toBe(BRIDGE_MISSING);
  });
});

describe('isCancellation', () => {
  it.each([
    ['Генерация отменена', true],
    ['Перевод отменён', true],
    ['ГЕНЕРАЦИЯ ОТМЕНЕНА', true],
    ['Запрос Отменён пользователем', true],
    [new Error('Перевод отменён'), true],
    ['Приложение заблокировано. Введите PIN.', false],
    ['Модель вернула пустой ответ', false],
    ['cancelled', false],
    ['', false],
    [null, false],
  ])('%s -> %s', (error, expected) => {
    expect(isCancellation(error)).toBe(expected);
  });
});

describe('errorText', () => {
  it.each([
    ['Чат не найден', 'Чат не найден'],
    [new Error('Нет соединения с nano-gpt: timeout'), 'Нет соединения с nano-gpt: timeout'],
    [{ message: 'Ошибка nano-gpt (HTTP 418)' }, 'Ошибка nano-gpt (HTTP 418)'],
    [42, '42'],
  ])('%s -> %s', (error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
