import type { Settings, SettingsWithKey } from '../../api/types';
import * as T from '../../texts/onboarding';

export type Step = 1 | 2 | 3;

/** The onboarding's own state; the stored settings come from outside. */
export interface OnboardingState {
  step: Step;
  key: string;
  keyShown: boolean;
  name: string;
  language: string;
  /** The model the profile is saved with: the one the key test answered on. */
  model: string;
  age: string;
  description: string;
  /** One command at a time: storing and testing the key, saving the profile, getting a character. */
  busy: boolean;
  error: string | null;
  dragOver: boolean;
}

export type TypedField = 'key' | 'name' | 'language' | 'age' | 'description';

export type OnboardingEvent =
  | { type: 'goTo'; step: Step }
  | { type: 'typed'; field: TypedField; value: string }
  | { type: 'keyShownToggled' }
  | { type: 'pasted'; text: string }
  /** A check that stops a command before it runs (or a failure outside any command), shown at once. */
  | { type: 'refused'; error: string }
  /** A command begins; the last error goes. */
  | { type: 'started' }
  /** Finishing with no character begins; the last error stays. */
  | { type: 'skipping' }
  | { type: 'modelChosen'; model: string }
  /** The running command is done; with a step, the flow moves on to it. */
  | { type: 'succeeded'; step?: Step }
  | { type: 'failed'; error: string }
  | { type: 'dragOver'; on: boolean };

export function initialOnboarding(name: string, language: string, model: string, age: string, description: string): OnboardingState {
  return { step: 1, key: '', keyShown: false, name, language, model, age, description, busy: false, error: null, dragOver: false };
}

/**
 * Answers (`modelChosen`, `succeeded`, `failed`) count only while a command
 * runs: one arriving when none does is dropped.
 */
export function onboardingReducer(state: OnboardingState, event: OnboardingEvent): OnboardingState {
  switch (event.type) {
    case 'goTo':
      return { ...state, step: event.step, error: null };
    case 'typed':
      return { ...state, [event.field]: event.value };
    case 'keyShownToggled':
      return { ...state, keyShown: !state.keyShown };
    case 'pasted':
      return { ...state, key: event.text, error: null };
    case 'refused':
      return { ...state, error: event.error };
    case 'started':
      return { ...state, busy: true, error: null };
    case 'skipping':
      return { ...state, busy: true };
    case 'modelChosen':
      return state.busy ? { ...state, model: event.model } : state;
    case 'succeeded':
      if (!state.busy) return state;
      return event.step === undefined ? { ...state, busy: false } : { ...state, busy: false, step: event.step, error: null };
    case 'failed':
      return state.busy ? { ...state, busy: false, error: event.error } : state;
    case 'dragOver':
      return { ...state, dragOver: event.on };
  }
}

/** The stored settings without the key flag, as `save_settings` takes them. */
export function settingsOnly(settings: SettingsWithKey): Settings {
  const { hasApiKey: _ignored, ...rest } = settings;
  return rest;
}

/** What "Дальше"/"Заполню позже" on the profile step store: trimmed, a blank name as the default one. */
export function profileSettings(base: Settings, state: OnboardingState): Settings {
  const name = state.name.trim();
  return {
    ...base,
    userName: name === '' ? T.DEFAULT_USER_NAME : name,
    userAge: state.age.trim(),
    userDescription: state.description.trim(),
    targetLang: state.language,
    chatModel: state.model,
    translationModel: state.model,
  };
}

/** Why the key step will not start: no key typed. */
export const keyRefusal = (state: OnboardingState): string | null => (state.key.trim() === '' ? T.KEY_MISSING : null);

/** Why "Дальше" on the profile step will not start: no name ("Заполню позже" does not ask). */
export const nameRefusal = (state: OnboardingState, checkName: boolean): string | null =>
  checkName && state.name.trim() === '' ? T.NAME_MISSING : null;
