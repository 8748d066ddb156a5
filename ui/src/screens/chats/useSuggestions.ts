import { useReducer, useRef } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { isBlank } from '../../lib/whitespace';
import { initialSuggestions, suggestReducer } from './suggestions';
import type { CategoryId, SuggestPanelState } from './Suggestions';

export interface SuggestIo {
  /** The composer's text, improved by "improve". */
  draft: () => string;
  /** Suggestions are asked only while no reply streams and the chat can generate. */
  canAsk: () => boolean;
  /** A variant was picked: it becomes the draft. */
  onPick: (text: string) => void;
}

/** What the view reads of the suggestions, and their callbacks. */
export interface SuggestionsView {
  menuOpen: boolean;
  panel: SuggestPanelState | null;
  loading: boolean;
  toggleMenu: () => void;
  closeMenu: () => void;
  choose: (category: CategoryId) => void;
  pick: (text: string) => void;
  close: () => void;
}

/** The "Подсказать" menu and panel of the open chat over `suggestReducer`. */
export function useSuggestions(chatId: string, io: SuggestIo): SuggestionsView & { hide: () => void } {
  const [state, dispatch] = useReducer(suggestReducer, initialSuggestions);
  const latest = useRef(io);
  latest.current = io;
  const requests = useRef(0);

  const choose = async (category: CategoryId) => {
    const draft = latest.current.draft();
    if (state.loading || !latest.current.canAsk()) return;
    if (category === 'improve' && isBlank(draft)) return;
    const asked = ++requests.current;
    dispatch({ type: 'ask', category, request: asked });
    try {
      const variants = await CommandClient.suggestReplies(chatId, category, category === 'improve' ? draft : null);
      dispatch({ type: 'answer', request: asked, variants });
    } catch (e) {
      dispatch({ type: 'fail', request: asked, error: errorText(e) });
    }
  };

  return {
    menuOpen: state.menuOpen,
    panel: state.panel,
    loading: state.loading,
    toggleMenu: () => dispatch({ type: 'toggleMenu' }),
    closeMenu: () => dispatch({ type: 'closeMenu' }),
    choose: (category: CategoryId) => void choose(category),
    pick: (text: string) => {
      latest.current.onPick(text);
      dispatch({ type: 'pick' });
    },
    close: () => dispatch({ type: 'close' }),
    hide: () => dispatch({ type: 'hide' }),
  };
}
