// The "Подсказать" flow as a pure reducer: the category menu, the panel of
// variants and the one request it waits for. Closing the panel forgets that
// request, so a late answer never reopens or fills a panel.

import type { CategoryId, SuggestPanelState } from './Suggestions';

export interface SuggestState {
  menuOpen: boolean;
  panel: SuggestPanelState | null;
  loading: boolean;
  /** The request whose answer the panel shows; null once the panel was closed. */
  request: number | null;
}

export type SuggestAction =
  | { type: 'toggleMenu' }
  | { type: 'closeMenu' }
  | { type: 'ask'; category: CategoryId; request: number }
  | { type: 'answer'; request: number; variants: string[] }
  | { type: 'fail'; request: number; error: string }
  /** The panel's cross, a restart: its request is forgotten. */
  | { type: 'close' }
  /** A variant was taken into the draft. */
  | { type: 'pick' }
  /** A generation request starts: menu and panel go. */
  | { type: 'hide' };

export const initialSuggestions: SuggestState = { menuOpen: false, panel: null, loading: false, request: null };

export function suggestReducer(state: SuggestState, action: SuggestAction): SuggestState {
  switch (action.type) {
    case 'toggleMenu':
      return { ...state, menuOpen: !state.menuOpen };
    case 'closeMenu':
      return state.menuOpen ? { ...state, menuOpen: false } : state;
    case 'ask':
      return {
        menuOpen: false,
        panel: { category: action.category, variants: [], error: null },
        loading: true,
        request: action.request,
      };
    case 'answer':
    case 'fail': {
      // The wait is over whichever request answered.
      const current = action.request === state.request && state.panel;
      if (!current) return { ...state, loading: false };
      const panel = action.type === 'answer' ? { ...current, variants: action.variants } : { ...current, error: action.error };
      return { ...state, loading: false, panel };
    }
    case 'close':
      return { ...state, panel: null, request: null };
    case 'pick':
      return { ...state, panel: null };
    case 'hide':
      return state.panel === null && !state.menuOpen ? state : { ...state, panel: null, menuOpen: false };
  }
}
