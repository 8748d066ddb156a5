// The settings dialog's state machine, free of React: the draft it edits, the
// key typed and its test, the save and deletion runs and the error they leave,
// and the open tab. `useSettingsDialog` feeds it the events of the commands.

import type { DefaultPrompts, SettingsWithKey } from '../../api/types';
import { DEFAULT_MODEL } from '../../lib/models';
import { normalizeSettingsDraft } from '../../lib/settingsDraft';
import * as T from '../../texts/settings';

export type SettingsTab = 'basic' | 'advanced' | 'prompt' | 'security' | 'data';
export type Deletion = 'characters' | 'chats' | 'settings';
export type PromptKey = 'promptRules' | 'promptVoice' | 'promptStyle';

export interface KeyTestResult {
  ok: boolean;
  text: string;
}

export interface SettingsDialogState {
  tab: SettingsTab;
  draft: SettingsWithKey;
  /** The key as typed; only its trimmed form is ever tested or stored. */
  newKey: string;
  keyShown: boolean;
  testing: boolean;
  testResult: KeyTestResult | null;
  /** The built-in prompts, once read; "restore defaults" waits for them. */
  defaults: DefaultPrompts | null;
  error: string | null;
  saving: boolean;
  deleting: Deletion | null;
}

export type SettingsDialogEvent =
  | { type: 'tab'; tab: SettingsTab }
  | { type: 'edit'; patch: Partial<SettingsWithKey> }
  | { type: 'keyTyped'; text: string }
  | { type: 'keyShownToggled' }
  | { type: 'defaultsRead'; defaults: DefaultPrompts }
  | { type: 'defaultsRestored' }
  | { type: 'testStarted' }
  | { type: 'testFinished'; result: KeyTestResult }
  | { type: 'saveStarted' }
  | { type: 'saveRefused'; error: string }
  | { type: 'saveFinished'; error: string | null }
  | { type: 'deleteStarted'; kind: Deletion }
  | { type: 'deleteFinished'; error: string | null };

export function initialSettingsDialogState(settings: SettingsWithKey): SettingsDialogState {
  return {
    tab: 'basic',
    draft: normalizeSettingsDraft(settings, DEFAULT_MODEL),
    newKey: '',
    keyShown: false,
    testing: false,
    testResult: null,
    defaults: null,
    error: null,
    saving: false,
    deleting: null,
  };
}

/** The trimmed typed key, or null when nothing but blanks was typed. */
export function typedKey(state: SettingsDialogState): string | null {
  const key = state.newKey.trim();
  return key === '' ? null : key;
}

/** While a save or a deletion runs the dialog stays, so that its failure has somewhere to show. */
export function isBusy(state: SettingsDialogState): boolean {
  return state.saving || state.deleting !== null;
}

/** Why "Сохранить" may not start, or null: with no stored key a new one must be typed. */
export function saveRefusal(state: SettingsDialogState, hasStoredKey: boolean): string | null {
  return !hasStoredKey && typedKey(state) === null ? T.SAVE_WITHOUT_KEY : null;
}

export function settingsDialogReducer(state: SettingsDialogState, event: SettingsDialogEvent): SettingsDialogState {
  switch (event.type) {
    case 'tab':
      return { ...state, tab: event.tab };
    case 'edit':
      return { ...state, draft: { ...state.draft, ...event.patch } };
    case 'keyTyped':
      return { ...state, newKey: event.text };
    case 'keyShownToggled':
      return { ...state, keyShown: !state.keyShown };
    case 'defaultsRead':
      return { ...state, defaults: event.defaults };
    case 'defaultsRestored': {
      const d = state.defaults;
      if (!d) return state;
      return { ...state, draft: { ...state.draft, promptRules: d.rules, promptVoice: d.voice, promptStyle: d.style } };
    }
    case 'testStarted':
      return { ...state, testing: true, testResult: null };
    case 'testFinished':
      return { ...state, testing: false, testResult: event.result };
    case 'saveStarted':
      return { ...state, saving: true, error: null };
    case 'saveRefused':
      return { ...state, error: event.error };
    case 'saveFinished':
      return { ...state, saving: false, error: event.error ?? state.error };
    case 'deleteStarted':
      return { ...state, deleting: event.kind, error: null };
    case 'deleteFinished':
      return { ...state, deleting: null, error: event.error ?? state.error };
  }
}

/** Sets one field of the draft. */
export type DraftEdit = <K extends keyof SettingsWithKey>(key: K, value: SettingsWithKey[K]) => void;
