// Which screen and which windows the frame shows.

import type { Id } from '../api/types';

export type Screen = 'characters' | 'chats';
export type DialogName = 'settings' | 'about' | 'onboarding' | 'wizard' | 'quickCreate';

export interface SessionState {
  screen: Screen;
  dialogs: Record<DialogName, boolean>;
  /** The character whose AI edit dialog is open. */
  aiEditId: Id | null;
  /** The picture being cropped to replace the open character's picture. */
  cropSource: string | null;
  sidebarOpen: boolean;
  /** Files are being dragged over the window. */
  dropActive: boolean;
}

const noDialogs: Record<DialogName, boolean> = {
  settings: false,
  about: false,
  onboarding: false,
  wizard: false,
  quickCreate: false,
};

export function initialSession(sidebarOpen: boolean): SessionState {
  return {
    screen: 'characters',
    dialogs: noDialogs,
    aiEditId: null,
    cropSource: null,
    sidebarOpen,
    dropActive: false,
  };
}

export type SessionAction =
  | { type: 'screen'; screen: Screen }
  | { type: 'open'; dialog: DialogName }
  | { type: 'close'; dialog: DialogName }
  | { type: 'aiEdit'; id: Id | null }
  | { type: 'crop'; src: string | null }
  | { type: 'sidebar'; open: boolean }
  | { type: 'drop'; active: boolean }
  /** Locking closes every window but onboarding, and the drop overlay. */
  | { type: 'locked' };

export function sessionReducer(state: SessionState, action: SessionAction): SessionState {
  switch (action.type) {
    case 'screen':
      return state.screen === action.screen ? state : { ...state, screen: action.screen };
    case 'open':
      // The two creator windows are never shown together; About replaces the settings.
      return {
        ...state,
        dialogs: {
          ...state.dialogs,
          [action.dialog]: true,
          ...(action.dialog === 'wizard' ? { quickCreate: false } : {}),
          ...(action.dialog === 'quickCreate' ? { wizard: false } : {}),
          ...(action.dialog === 'about' ? { settings: false } : {}),
        },
      };
    case 'close':
      if (!state.dialogs[action.dialog]) return state;
      return { ...state, dialogs: { ...state.dialogs, [action.dialog]: false } };
    case 'aiEdit':
      return { ...state, aiEditId: action.id };
    case 'crop':
      return { ...state, cropSource: action.src };
    case 'sidebar':
      return { ...state, sidebarOpen: action.open };
    case 'drop':
      return state.dropActive === action.active ? state : { ...state, dropActive: action.active };
    case 'locked':
      return {
        ...state,
        dialogs: { ...noDialogs, onboarding: state.dialogs.onboarding },
        aiEditId: null,
        cropSource: null,
        dropActive: false,
      };
  }
}
