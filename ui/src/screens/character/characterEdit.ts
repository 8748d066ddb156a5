import type { CardView } from '../../api/types';
import { ORIGINAL, changedFields } from '../../lib/character';
import * as T from '../../texts/character';

/** An edit of the card's texts in progress. */
export interface EditState {
  /** Null: the untranslated card. */
  lang: string | null;
  startName: string;
  name: string;
  start: Record<string, string>;
  texts: Record<string, string>;
  saving: boolean;
  error: string | null;
}

/** The character page's own state; the character itself comes from outside. */
export interface CharacterPageState {
  /** `ORIGINAL` or a language code. */
  shownLang: string;
  greeting: number;
  edit: EditState | null;
  moreOpen: boolean;
  togglingNsfw: boolean;
}

export type CharacterPageAction =
  | { type: 'show'; lang: string }
  /** Another character: back to the first greeting, any edit dropped. */
  | { type: 'otherCharacter' }
  | { type: 'greeting'; index: number }
  | { type: 'toggleMore' }
  /** `start` holds the texts the edit begins with, by edit key; the name likewise. */
  | { type: 'startEdit'; lang: string | null; name: string; start: Record<string, string> }
  | { type: 'cancelEdit' }
  | { type: 'editName'; name: string }
  | { type: 'editText'; key: string; text: string }
  | { type: 'saveRefused'; error: string }
  | { type: 'saveStarted' }
  | { type: 'saved' }
  | { type: 'saveFailed'; error: string }
  | { type: 'nsfwToggling'; busy: boolean };

export function initialCharacterPage(shownLang: string): CharacterPageState {
  return { shownLang, greeting: 0, edit: null, moreOpen: false, togglingNsfw: false };
}

/** The language the page shows first: the translation into `targetLang` when there is one. */
export function firstShownLang(translated: boolean, targetLang: string): string {
  return translated ? targetLang : ORIGINAL;
}

/** Actions on the edit when none is open (a late save answer after the character changed) leave the state as it is. */
export function characterPageReducer(state: CharacterPageState, action: CharacterPageAction): CharacterPageState {
  const withEdit = (change: (edit: EditState) => EditState): CharacterPageState =>
    state.edit ? { ...state, edit: change(state.edit) } : state;
  switch (action.type) {
    case 'show':
      return { ...state, shownLang: action.lang };
    case 'otherCharacter':
      return { ...state, greeting: 0, edit: null };
    case 'greeting':
      return { ...state, greeting: action.index };
    case 'toggleMore':
      return { ...state, moreOpen: !state.moreOpen };
    case 'startEdit': {
      const { lang, name, start } = action;
      const edit = { lang, startName: name, name, start, texts: { ...start }, saving: false, error: null };
      return { ...state, edit, moreOpen: true };
    }
    case 'cancelEdit':
    case 'saved':
      return { ...state, edit: null };
    case 'editName':
      return withEdit((edit) => ({ ...edit, name: action.name }));
    case 'editText':
      return withEdit((edit) => ({ ...edit, texts: { ...edit.texts, [action.key]: action.text } }));
    case 'saveRefused':
      return withEdit((edit) => ({ ...edit, error: action.error }));
    case 'saveStarted':
      return withEdit((edit) => ({ ...edit, saving: true, error: null }));
    case 'saveFailed':
      return withEdit((edit) => ({ ...edit, saving: false, error: action.error }));
    case 'nsfwToggling':
      return { ...state, togglingNsfw: action.busy };
  }
}

/** Whether the edit holds a name or a text that differs from where it began. */
export function hasUnsavedEdits(card: CardView, edit: EditState | null): boolean {
  return (
    edit !== null &&
    (edit.name.trim() !== edit.startName.trim() || Object.keys(changedFields(card, edit.start, edit.texts)).length > 0)
  );
}

/** What pressing "save" does with an edit. */
export type SavePlan =
  | { kind: 'refuse'; error: string }
  | { kind: 'close' }
  /** `name` is the new name or "" when it stays. */
  | { kind: 'save'; fields: Record<string, string>; name: string; lang: string | null };

export function planSave(card: CardView, edit: EditState): SavePlan {
  const name = edit.name.trim();
  if (name === '') return { kind: 'refuse', error: T.NAME_REQUIRED };
  const fields = changedFields(card, edit.start, edit.texts);
  const nameChanged = name !== edit.startName.trim();
  if (Object.keys(fields).length === 0 && !nameChanged) return { kind: 'close' };
  return { kind: 'save', fields, name: nameChanged ? name : '', lang: edit.lang };
}
