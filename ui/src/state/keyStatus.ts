// The state of the NanoGPT key as the sidebar shows it.

import type { SettingsWithKey } from '../api/types';
import { KEY_NEEDS_MODEL } from '../texts/frame';
import { keyTestModel } from './settings';

export type KeyStatus = 'missing' | 'unconfigured' | 'checking' | 'ok' | 'error';

export interface KeyState {
  status: KeyStatus;
  error: string;
}

export const KEY_TEST_DELAY_MS = 2200;

/** What the settings alone decide; `model` is set when a test must run. */
export function evaluateKey(settings: Pick<SettingsWithKey, 'hasApiKey' | 'chatModel' | 'translationModel'>): KeyState & {
  model: string | null;
} {
  if (!settings.hasApiKey) return { status: 'missing', error: '', model: null };
  const model = keyTestModel(settings);
  if (model === '') return { status: 'unconfigured', error: KEY_NEEDS_MODEL, model: null };
  return { status: 'checking', error: '', model };
}
