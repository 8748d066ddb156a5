import { useEffect, useReducer, useRef } from 'react';
import { errorText } from '../../api/client';
import type { CharacterDetail } from '../../api/types';
import { ORIGINAL, shownText, startingEdits } from '../../lib/character';
import {
  characterPageReducer,
  firstShownLang,
  hasUnsavedEdits,
  initialCharacterPage,
  planSave,
  type CharacterPageState,
} from './characterEdit';

export interface CharacterEditInput {
  detail: CharacterDetail;
  targetLang: string;
  onSaveFields: (fields: Record<string, string>, name: string, lang: string | null) => Promise<void>;
  onToggleNsfw: (nsfw: boolean) => Promise<void>;
  onUnsavedChange?: (unsaved: boolean) => void;
}

export interface CharacterEdit {
  state: CharacterPageState;
  showLang: (lang: string) => void;
  selectGreeting: (index: number) => void;
  toggleMore: () => void;
  startEdit: () => void;
  cancelEdit: () => void;
  setName: (name: string) => void;
  setText: (key: string, text: string) => void;
  save: () => Promise<void>;
  toggleNsfw: () => Promise<void>;
}

/**
 * The character page's state and commands: which language and greeting it shows, the edit of the
 * card's texts and its save, the NSFW switch. Tells `onUnsavedChange` whether an edit holds
 * changes, and false when the page goes.
 */
export function useCharacterEdit(input: CharacterEditInput): CharacterEdit {
  const { detail, targetLang, onUnsavedChange } = input;
  const translated = detail.translatedLangs.includes(targetLang);
  const firstLang = firstShownLang(translated, targetLang);
  const [state, dispatch] = useReducer(characterPageReducer, firstLang, initialCharacterPage);

  // The state starts with the first language, the first greeting and no edit, so these two act
  // only on a change after the opening: on the opening they would draw the whole page a second time.
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) dispatch({ type: 'show', lang: firstShownLang(translated, targetLang) });
  }, [translated, targetLang]);

  useEffect(() => {
    if (opened.current) dispatch({ type: 'otherCharacter' });
  }, [detail.id]);

  useEffect(() => {
    opened.current = true;
  }, []);

  const unsaved = hasUnsavedEdits(detail.card, state.edit);
  useEffect(() => onUnsavedChange?.(unsaved), [onUnsavedChange, unsaved]);
  useEffect(() => () => onUnsavedChange?.(false), [onUnsavedChange]);

  const startEdit = () => {
    const { shownLang } = state;
    const lang = shownLang === ORIGINAL ? null : shownLang;
    const name = lang === null ? detail.card.name : shownText(detail, shownLang, 'name', detail.card.name);
    dispatch({ type: 'startEdit', lang, name, start: startingEdits(detail, shownLang) });
  };

  const save = async () => {
    if (!state.edit) return;
    const plan = planSave(detail.card, state.edit);
    if (plan.kind === 'refuse') return dispatch({ type: 'saveRefused', error: plan.error });
    if (plan.kind === 'close') return dispatch({ type: 'cancelEdit' });
    dispatch({ type: 'saveStarted' });
    try {
      await input.onSaveFields(plan.fields, plan.name, plan.lang);
      dispatch({ type: 'saved' });
    } catch (error) {
      dispatch({ type: 'saveFailed', error: errorText(error) });
    }
  };

  const toggleNsfw = async () => {
    dispatch({ type: 'nsfwToggling', busy: true });
    try {
      await input.onToggleNsfw(!detail.nsfw);
    } catch {
      // The shell shows the failure as a notification.
    } finally {
      dispatch({ type: 'nsfwToggling', busy: false });
    }
  };

  return {
    state,
    showLang: (lang) => dispatch({ type: 'show', lang }),
    selectGreeting: (index) => dispatch({ type: 'greeting', index }),
    toggleMore: () => dispatch({ type: 'toggleMore' }),
    startEdit,
    cancelEdit: () => dispatch({ type: 'cancelEdit' }),
    setName: (name) => dispatch({ type: 'editName', name }),
    setText: (key, text) => dispatch({ type: 'editText', key, text }),
    save,
    toggleNsfw,
  };
}
