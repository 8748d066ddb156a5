// CommandClient: one thin call per back-end command. Each passes its parameters
// under the command's fixed argument keys and returns the answer unchanged; a
// failure arrives as the back end's error text. Optional parameters are always
// sent, as null when not given: the back end reads absent and null alike.

import { invoke, openChannel } from './bridge';
import type {
  AiEditDraft,
  CharacterDetail,
  CharacterSummary,
  ChatDetail,
  ChatSettings,
  ChatSummary,
  CreatorContext,
  DefaultPrompts,
  FinalCharacter,
  Id,
  ImportOutcome,
  Message,
  ModelInfo,
  PersonalityOption,
  PersonalityOptions,
  PhotoAnalysis,
  QuickCharacterDraft,
  RelationSuggestion,
  ReleaseEntry,
  SaveCharacterRequest,
  SecurityStatus,
  Settings,
  SettingsWithKey,
  SituationOptions,
  StartupRoute,
  StreamEvent,
  UpdateCheck,
} from './types';

/** The version shown until the shell has answered with its own. */
export const APP_VERSION: string = __VENNIC_VERSION__;

export const CommandClient = {
  listCharacters: () => invoke<CharacterSummary[]>('list_characters'),
  getCharacter: (id: Id) => invoke<CharacterDetail>('get_character', { id }),
  deleteCharacter: (id: Id) => invoke<null>('delete_character', { id }),
  duplicateCharacter: (id: Id) => invoke<CharacterSummary>('duplicate_character', { id }),
  setCharacterNsfw: (id: Id, nsfw: boolean) => invoke<null>('set_character_nsfw', { id, nsfw }),
  /** With `lang` null the card's own text is edited, else that translation. */
  updateCharacterText: (id: Id, path: string, text: string, lang: string | null = null) =>
    invoke<null>('update_character_text', { id, path, text, lang }),
  renameCharacter: (id: Id, name: string) => invoke<null>('rename_character', { id, name }),
  replaceCharacterImage: (id: Id, source: string) =>
    invoke<null>('replace_character_image', { id, source }),
  readImageDataUrl: (path: string) => invoke<string>('read_image_data_url', { path }),
  replaceCharacterImageData: (id: Id, dataUrl: string) =>
    invoke<null>('replace_character_image_data', { id, dataUrl }),
  importCards: (paths: string[]) => invoke<ImportOutcome[]>('import_cards', { paths }),
  importDemoCard: () => invoke<CharacterSummary>('import_demo_card'),
  openExternal: (url: string) => invoke<null>('open_external', { url }),
  startupRoute: () => invoke<StartupRoute>('startup_route'),
  getSettings: () => invoke<SettingsWithKey>('get_settings'),
  saveSettings: (settings: Settings) => invoke<null>('save_settings', { settings }),
  setApiKey: (key: string) => invoke<null>('set_api_key', { key }),
  hasApiKey: () => invoke<boolean>('has_api_key'),
  /**
   * A null key tests the stored one; a null model tests the translation model;
   * a null address uses the stored one (the settings dialog passes the address
   * being edited).
   */
  testApiKey: (key: string | null = null, model: string | null = null, baseUrl: string | null = null) =>
    invoke<string>('test_api_key', { key, model, baseUrl }),
  listModels: () => invoke<ModelInfo[]>('list_models'),
  defaultPrompts: () => invoke<DefaultPrompts>('default_prompts'),
  translateCharacter: (id: Id, lang: string) => invoke<number>('translate_character', { id, lang }),
  translateGreetings: (id: Id, lang: string) => invoke<number>('translate_greetings', { id, lang }),
  cancelTranslate: (id: Id) => invoke<null>('cancel_translate', { id }),
  /** `lang` is a language code or "original"; answers the destination path. */
  exportCharacter: (id: Id, lang: string, dest: string) =>
    invoke<string>('export_character', { id, lang, dest }),
  listChats: () => invoke<ChatSummary[]>('list_chats'),
  getChat: (id: Id) => invoke<ChatDetail>('get_chat', { id }),
  updateChatSettings: (chatId: Id, settings: ChatSettings) =>
    invoke<null>('update_chat_settings', { chatId, settings }),
  /** Without an index the chat starts from the card's first message. */
  createChat: (characterId: Id, greetingIndex: number = 0) =>
    invoke<ChatDetail>('create_chat', { characterId, greetingIndex }),
  deleteChat: (id: Id) => invoke<null>('delete_chat', { id }),
  resetChat: (id: Id) => invoke<null>('reset_chat', { id }),
  setChatGreeting: (chatId: Id, greetingIndex: number) =>
    invoke<ChatDetail>('set_chat_greeting', { chatId, greetingIndex }),
  deleteAllCharacters: () => invoke<number>('delete_all_characters'),
  deleteAllChats: () => invoke<number>('delete_all_chats'),
  deleteAllSettingsAndKey: () => invoke<null>('delete_all_settings_and_key'),
  renameChat: (id: Id, title: string) => invoke<ChatSummary>('rename_chat', { id, title }),
  setChatPinned: (id: Id, pinned: boolean) => invoke<null>('set_chat_pinned', { id, pinned }),
  latestChatForCharacter: (characterId: Id) =>
    invoke<ChatSummary | null>('latest_chat_for_character', { characterId }),
  analyzePhoto: (image: string) => invoke<PhotoAnalysis>('analyze_photo', { image }),
  suggestRelations: (context: CreatorContext) =>
    invoke<RelationSuggestion>('suggest_relations', { context }),
  suggestSituations: (context: CreatorContext) =>
    invoke<SituationOptions>('suggest_situations', { context }),
  suggestPersonalities: (context: CreatorContext) =>
    invoke<PersonalityOptions>('suggest_personalities', { context }),
  generateFinalCharacter: (context: CreatorContext, personality: PersonalityOption) =>
    invoke<FinalCharacter>('generate_final_character', { context, personality }),
  cancelCreator: () => invoke<null>('cancel_creator'),
  saveGeneratedCharacter: (request: SaveCharacterRequest) =>
    invoke<CharacterSummary>('save_generated_character', { request }),
  quickCreateCharacter: (brief: string, nsfw: boolean, analysis: PhotoAnalysis) =>
    invoke<QuickCharacterDraft>('quick_create_character', { brief, nsfw, analysis }),
  quickRefineCharacter: (
    brief: string,
    nsfw: boolean,
    analysis: PhotoAnalysis,
    draft: QuickCharacterDraft,
    instruction: string,
  ) =>
    invoke<QuickCharacterDraft>('quick_refine_character', {
      brief,
      nsfw,
      analysis,
      draft,
      instruction,
    }),
  characterAiEditStart: (id: Id) => invoke<AiEditDraft>('character_ai_edit_start', { id }),
  characterAiEditRefine: (nsfw: boolean, draft: AiEditDraft, instruction: string) =>
    invoke<AiEditDraft>('character_ai_edit_refine', { nsfw, draft, instruction }),
  applyCharacterAiEdit: (id: Id, draft: AiEditDraft) =>
    invoke<null>('apply_character_ai_edit', { id, draft }),
  cancelGeneration: (chatId: Id) => invoke<null>('cancel_generation', { chatId }),
  checkUpdates: () => invoke<UpdateCheck>('check_updates'),
  releaseHistory: () => invoke<ReleaseEntry[]>('release_history'),
  sendHeartbeat: () => invoke<boolean>('send_heartbeat'),
  securityStatus: () => invoke<SecurityStatus>('security_status'),
  verifyPin: (pin: string) => invoke<null>('verify_pin', { pin }),
  setPin: (pin: string, currentPin: string | null = null) =>
    invoke<null>('set_pin', { pin, currentPin }),
  disablePin: (currentPin: string) => invoke<null>('disable_pin', { currentPin }),
  lockApp: () => invoke<null>('lock_app'),
  resetPinWithSystemAuth: () => invoke<null>('reset_pin_with_system_auth'),
  updateMessage: (chatId: Id, messageId: Id, content: string) =>
    invoke<Message>('update_message', { chatId, messageId, content }),
  deleteMessage: (chatId: Id, messageId: Id) =>
    invoke<null>('delete_message', { chatId, messageId }),
  suggestReplies: (chatId: Id, category: string, draft: string | null = null) =>
    invoke<string[]>('suggest_replies', { chatId, category, draft }),
} as const;

export type CommandClient = typeof CommandClient;

// Reply streams. The channel is made before the command is sent and handed over
// under `onEvent`; the bridge delivers its events to the handler once each, in
// the back end's order, and settles the call only after the last of them. So
// when the returned promise resolves, the handler has seen the whole stream.
// A refused command (the lock gate, an unknown chat) rejects with its text and
// no event arrives.

export type StreamHandler = (event: StreamEvent) => void;

function stream(cmd: string, args: Record<string, unknown>, onEvent: StreamHandler): Promise<null> {
  let channel;
  try {
    channel = openChannel<StreamEvent>(onEvent);
  } catch (e) {
    return Promise.reject(e);
  }
  return invoke<null>(cmd, { ...args, onEvent: channel });
}

export const streamSendMessage = (chatId: Id, text: string, onEvent: StreamHandler) =>
  stream('send_message', { chatId, text }, onEvent);

export const streamRegenerate = (chatId: Id, onEvent: StreamHandler) =>
  stream('regenerate', { chatId }, onEvent);

export const streamContinueReply = (chatId: Id, onEvent: StreamHandler) =>
  stream('continue_reply', { chatId }, onEvent);

export const streamRegenerateMessage = (chatId: Id, messageId: Id, onEvent: StreamHandler) =>
  stream('regenerate_message', { chatId, messageId }, onEvent);

/** Any failure as the text shown to the user. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error === null || error === undefined) return String(error);
  if (typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(error);
}

/**
 * True when the failure is a stopped request or translation: every cancellation
 * text of the back end carries the stem "отмен".
 */
export function isCancellation(error: unknown): boolean {
  return errorText(error).toLowerCase().includes('отмен');
}
