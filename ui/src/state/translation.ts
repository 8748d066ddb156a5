// Per character: whether a translation runs, and its last progress event.

import type { Id, Progress } from '../api/types';

export interface TranslationState {
  progress: Record<Id, Progress>;
  translating: Record<Id, boolean>;
}

export const initialTranslation: TranslationState = { progress: {}, translating: {} };

export type TranslationAction =
  | { type: 'start'; id: Id }
  | { type: 'progress'; progress: Progress }
  | { type: 'finish'; id: Id };

export function translationReducer(state: TranslationState, action: TranslationAction): TranslationState {
  switch (action.type) {
    case 'start':
      return { ...state, translating: { ...state.translating, [action.id]: true } };
    case 'progress': {
      // A late event of a finished run would leave a stale bar for the next start.
      const id = action.progress?.characterId;
      if (typeof id !== 'string' || !state.translating[id]) return state;
      return { ...state, progress: { ...state.progress, [id]: action.progress } };
    }
    case 'finish': {
      const translating = { ...state.translating };
      const progress = { ...state.progress };
      delete translating[action.id];
      delete progress[action.id];
      return { progress, translating };
    }
  }
}
