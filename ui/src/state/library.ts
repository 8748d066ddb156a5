// The library and the character open on the characters screen.

import type { CharacterDetail, CharacterSummary, ChatSummary } from '../api/types';
import { keepUnchanged } from '../lib/keepUnchanged';

export interface LibraryState {
  characters: CharacterSummary[];
  openCharacter: CharacterDetail | null;
  lastChat: ChatSummary | null;
  importing: boolean;
}

export const initialLibrary: LibraryState = {
  characters: [],
  openCharacter: null,
  lastChat: null,
  importing: false,
};

export type LibraryAction =
  | { type: 'characters'; characters: CharacterSummary[] }
  | { type: 'open'; detail: CharacterDetail; lastChat: ChatSummary | null }
  /** A reload applies only while that character is still the open one. */
  | { type: 'reloaded'; detail: CharacterDetail }
  | { type: 'close' }
  | { type: 'importing'; importing: boolean };

export function libraryReducer(state: LibraryState, action: LibraryAction): LibraryState {
  switch (action.type) {
    case 'characters': {
      const characters = keepUnchanged(state.characters, action.characters);
      return characters === state.characters ? state : { ...state, characters };
    }
    case 'open':
      return { ...state, openCharacter: action.detail, lastChat: action.lastChat };
    case 'reloaded':
      if (state.openCharacter?.id !== action.detail.id) return state;
      return { ...state, openCharacter: action.detail };
    case 'close':
      if (!state.openCharacter && !state.lastChat) return state;
      return { ...state, openCharacter: null, lastChat: null };
    case 'importing':
      return { ...state, importing: action.importing };
  }
}

