// The settings in use, the model catalogue, and the theme they select.

import type { ModelInfo, Settings, SettingsWithKey } from '../api/types';
import { BUILT_IN_SETTINGS } from '../lib/settingsDraft';

export interface SettingsState {
  settings: SettingsWithKey | null;
  /** The settings in use are BUILT_IN_SETTINGS, not what is stored. */
  fallback: boolean;
  models: ModelInfo[];
  modelsLoading: boolean;
}

export const initialSettings: SettingsState = {
  settings: null,
  fallback: false,
  models: [],
  modelsLoading: false,
};

export type SettingsAction =
  | { type: 'loaded'; settings: SettingsWithKey }
  | { type: 'fallback' }
  /** A local change (the theme switch) before it is saved. */
  | { type: 'patch'; patch: Partial<Settings> }
  | { type: 'modelsLoading'; loading: boolean }
  | { type: 'models'; models: ModelInfo[] };

export function settingsReducer(state: SettingsState, action: SettingsAction): SettingsState {
  switch (action.type) {
    case 'loaded':
      return { ...state, settings: action.settings, fallback: false };
    case 'fallback':
      return { ...state, settings: { ...BUILT_IN_SETTINGS }, fallback: true };
    case 'patch':
      if (!state.settings) return state;
      return { ...state, settings: { ...state.settings, ...action.patch } };
    case 'modelsLoading':
      return { ...state, modelsLoading: action.loading };
    case 'models':
      return { ...state, models: action.models };
  }
}

/**
 * The fields of `edited` that differ from `base`, laid over `stored`: what a
 * form filled from the built-in fallback really changed, applied to the
 * stored settings so that untouched defaults never overwrite them.
 */
export function mergeEdits<T extends object>(stored: T, base: T, edited: T): T {
  const out = { ...stored };
  for (const key of Object.keys(edited) as (keyof T)[]) {
    if (!Object.is(edited[key], base[key])) out[key] = edited[key];
  }
  return out;
}

export type ShownTheme = 'light' | 'dark';

export function shownTheme(setting: string | undefined, systemDark: boolean): ShownTheme {
  if (setting === 'dark') return 'dark';
  if (setting === 'system' && systemDark) return 'dark';
  return 'light';
}

/** The model the key is tested with: the chat model, else the translation model. */
export function keyTestModel(settings: Pick<Settings, 'chatModel' | 'translationModel'>): string {
  if (settings.chatModel.trim() !== '') return settings.chatModel;
  return settings.translationModel.trim() !== '' ? settings.translationModel : '';
}
