import type { SettingsWithKey } from '../src/api/types';

/** Settings as a fresh installation stores them, with a key stored. */
export const stored: SettingsWithKey = {
  targetLang: 'ru',
  translationModel: '',
  chatModel: '',
  userName: 'Пользователь',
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
  hasApiKey: true,
};
