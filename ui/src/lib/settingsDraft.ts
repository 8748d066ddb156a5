// The settings dialog's pure rules: the draft it edits, the preset it shows
// as chosen, and what the API address tells the user about where the key goes.

import type { Settings, SettingsWithKey } from '../api/types';
import { DEFAULT_USER_NAME } from '../texts/onboarding';

/** The back end's defaults; used only when the first load failed. */
export const BUILT_IN_SETTINGS: SettingsWithKey = {
  targetLang: 'ru',
  translationModel: '',
  chatModel: '',
  userName: DEFAULT_USER_NAME,
  userAge: '',
  userDescription: '',
  temperature: 0.85,
  maxTokens: 900,
  defaultReplyLength: 'medium',
  theme: 'system',
  baseUrl: 'https://nano-gpt.com/api/v1',
  promptRules: '',
  promptVoice: '',
  promptStyle: '',
  chatBackdrop: 'on',
  telemetryEnabled: true,
  lockAutoMinutes: 5,
  hasApiKey: false,
};

const isBlank = (s: string | null | undefined) => (s ?? '').trim() === '';

/**
 * The copy the dialog edits: a blank chat model takes the trimmed translation
 * model, else `defaultModel`; then a blank translation model takes the trimmed
 * chat model, else `defaultModel`. Both are therefore set afterwards; set
 * values are kept as they are.
 */
export function normalizeSettingsDraft<T extends Settings>(settings: T, defaultModel: string): T {
  const draft = { ...settings };
  if (isBlank(draft.chatModel)) {
    draft.chatModel = isBlank(draft.translationModel) ? defaultModel : draft.translationModel.trim();
  }
  if (isBlank(draft.translationModel)) {
    draft.translationModel = isBlank(draft.chatModel) ? defaultModel : draft.chatModel.trim();
  }
  return draft;
}

/** The preset whose id is both the chat and the translation model, if any. */
export function selectedPreset<P extends { id: string }>(
  draft: Pick<Settings, 'chatModel' | 'translationModel'>,
  presets: readonly P[],
): P | null {
  if (draft.chatModel !== draft.translationModel) return null;
  return presets.find((p) => p.id === draft.chatModel) ?? null;
}

/** A blank address setting means the service's own address. */
const DEFAULT_BASE_URL = BUILT_IN_SETTINGS.baseUrl;

function parseAddress(baseUrl: string): URL | null {
  const text = isBlank(baseUrl) ? DEFAULT_BASE_URL : baseUrl.trim();
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** The host the requests go to (the trimmed text itself when it is no address). */
export function apiHost(baseUrl: string): string {
  const url = parseAddress(baseUrl);
  if (url === null || url.hostname === '') return baseUrl.trim();
  return url.hostname.replace(/^\[(.*)\]$/, '$1');
}

/**
 * The model service's own web site: the origin of the API address, as the
 * key hint names its host ("https://nano-gpt.com" for the built-in address);
 * the built-in service's site when the address is no http(s) address.
 */
export function modelServiceSite(baseUrl: string): string {
  const url = parseAddress(baseUrl);
  if (url === null || (url.protocol !== 'https:' && url.protocol !== 'http:')) {
    return new URL(DEFAULT_BASE_URL).origin;
  }
  return url.origin;
}

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);

/**
 * True when the address is plain http to a host other than this machine, so
 * the key would cross the network unencrypted. Nothing is refused for it:
 * local servers on a LAN are a real use.
 */
export function sendsKeyUnencrypted(baseUrl: string): boolean {
  const url = parseAddress(baseUrl);
  if (url === null || url.protocol !== 'http:') return false;
  return !LOOPBACK.has(apiHost(baseUrl).toLowerCase());
}

/** The temperature as the slider's label shows it: two decimals. */
export const formatTemperature = (t: number) => (Number.isFinite(t) ? t : 0).toFixed(2);
