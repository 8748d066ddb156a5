// Records exchanged with the back end, in the JSON forms the commands send and
// accept. Keys are never omitted by the back end: an absent value arrives as null.

export type Id = string;
/** UTC time in RFC 3339 form, always ending in "+00:00". */
export type Timestamp = string;
export type ReplyLength = 'short' | 'medium' | 'long' | 'unlimited';
export type SpecVersion = 'V1' | 'V2' | 'V3';

export interface Settings {
  targetLang: string;
  translationModel: string;
  chatModel: string;
  userName: string;
  userAge: string;
  userDescription: string;
  temperature: number;
  maxTokens: number;
  defaultReplyLength: ReplyLength | string;
  theme: 'system' | 'light' | 'dark' | string;
  baseUrl: string;
  promptRules: string;
  promptVoice: string;
  promptStyle: string;
  chatBackdrop: string;
  telemetryEnabled: boolean;
  lockAutoMinutes: number;
}

/** What `get_settings` answers: the settings plus whether a key is stored. */
export interface SettingsWithKey extends Settings {
  hasApiKey: boolean;
}

export interface SecurityStatus {
  pinEnabled: boolean;
  locked: boolean;
}

export interface StartupRoute {
  characterId: Id | null;
  chatId: Id | null;
}

export interface Message {
  id: Id;
  role: 'user' | 'assistant';
  content: string;
  createdAt: Timestamp;
}

export interface ChatSummary {
  id: Id;
  characterId: Id;
  title: string;
  characterName: string;
  avatar: string | null;
  updatedAt: Timestamp;
  lastMessage: string;
  pinned: boolean;
  greetingIndex: number;
}

export interface ChatSettings {
  model: string;
  replyLength: ReplyLength | string;
  maxTokens: number;
  userName: string;
  userAge: string;
  userDescription: string;
  authorNote: string;
}

export interface CharacterSummary {
  id: Id;
  name: string;
  avatar: string | null;
  tags: string[];
  specVersion: SpecVersion;
  nsfw: boolean;
  translatedLangs: string[];
  greetingCount: number;
  createdAt: Timestamp;
}

export interface ChatDetail {
  chat: ChatSummary;
  character: CharacterSummary;
  messages: Message[];
  settings: ChatSettings;
}

export interface LoreEntry {
  keys: string[];
  content: string;
  enabled: boolean;
  insertionOrder: number;
  name: string;
  comment: string;
}

export interface CardView {
  name: string;
  nickname: string;
  description: string;
  personality: string;
  scenario: string;
  firstMes: string;
  mesExample: string;
  creatorNotes: string;
  systemPrompt: string;
  postHistoryInstructions: string;
  alternateGreetings: string[];
  groupOnlyGreetings: string[];
  tags: string[];
  creator: string;
  characterVersion: string;
  lore: LoreEntry[];
}

export interface AiEditInfo {
  eligible: boolean;
  /** The refusal text; empty when eligible. */
  reason: string;
}

export interface CharacterDetail {
  id: Id;
  name: string;
  avatar: string | null;
  specVersion: SpecVersion;
  nsfw: boolean;
  card: CardView;
  /** Language code -> segment path -> translated text. */
  translations: Record<string, Record<string, string>>;
  translatedLangs: string[];
  greetingCount: number;
  createdAt: Timestamp;
  aiEdit: AiEditInfo;
}

export interface ImportOutcome {
  fileName: string;
  character: CharacterSummary | null;
  duplicate: boolean;
  error: string | null;
}

export interface DefaultPrompts {
  rules: string;
  voice: string;
  style: string;
}

export interface ModelInfo {
  id: string;
  ownedBy: string;
}

/** Payload of the "translate-progress" event. */
export interface Progress {
  characterId: Id;
  done: number;
  total: number;
}

export type StreamEvent =
  | { type: 'delta'; text: string }
  | { type: 'done'; message: Message }
  | { type: 'error'; message: string }
  | { type: 'cancelled' };

// Creator records. The back end reads them strictly (wrong types reject the
// whole record), so the front end keeps every key and its JSON type.

export interface OpeningStage {
  title: string;
  text: string;
}

export interface PhotoAnalysis {
  appearance: string;
  clothing: string;
  age: number;
}

export interface QuickCharacterDraft {
  name: string;
  age: number;
  gender: string;
  description: string;
  personality: string;
  scenario: string;
  openings: OpeningStage[];
  firstMes: string;
  tags: string[];
}

export interface AiEditDraft extends Omit<QuickCharacterDraft, 'age' | 'gender'> {
  age: number | null;
  gender: string | null;
}

export interface PersonalityOption {
  title: string;
  personality: string;
  behavior: string;
  style: string;
  work: string;
  legend: string;
  intimate: string;
}

export interface PersonalityOptions {
  options: PersonalityOption[];
}

export interface SituationOptions {
  situations: string[];
}

export interface RelationSuggestion {
  her: string;
  user: string;
  marital: string;
}

export interface FinalCharacter {
  description: string;
  personality: string;
  scenario: string;
  openings: OpeningStage[];
  firstMes: string;
  tags: string[];
}

export interface CreatorContext {
  name: string;
  /** 0 to 255. */
  age: number;
  nsfw: boolean;
  gender: string;
  brief: string;
  appearance: string;
  clothing: string;
  relationHer: string;
  relationUser: string;
  maritalStatus: string;
  situation: string;
  storyDirection: string;
  characterDirection: string;
}

export interface SaveCharacterRequest {
  name: string;
  age: number;
  nsfw: boolean;
  gender: string;
  /** A data URL or bare Base64 text. */
  image: string;
  description: string;
  personality: string;
  scenario: string;
  firstMes: string;
  alternateGreetings: string[];
  tags: string[];
}

// Update check records.

export interface ReleaseEntry {
  version: string;
  publishedAt: string;
  title: string;
  notes: string[];
  downloadUrl: string;
  mandatory: boolean;
}

export interface UpdateCheck {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  required: boolean;
  downloadUrl: string;
  notes: string;
  publishedAt: string;
  mandatory: boolean;
  minimumVersion: string;
  releases: ReleaseEntry[];
}
