import { useEffect, useReducer, useRef } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { SettingsWithKey } from '../../api/types';
import { DEFAULT_MODEL } from '../../lib/models';
import { keyTestModel } from '../../state/settings';
import * as T from '../../texts/settings';
import {
  initialSettingsDialogState,
  isBusy,
  saveRefusal,
  settingsDialogReducer,
  typedKey,
  type Deletion,
  type SettingsTab,
} from './settingsDialogState';

export interface SettingsDialogCommands {
  /** Tests and stores a new key when one is typed, saves, reads back and closes; rejects with the error text. */
  onSave: (settings: SettingsWithKey, key: string | null) => Promise<void>;
  onClose: () => void;
}

/**
 * The settings dialog's state and commands: the reducer's state plus the
 * calls that feed it (key test, save, the confirmed deletions), the built-in
 * prompts read once, and `requestClose`, the close of the overlay, the
 * buttons and Escape, which declines while busy.
 */
export function useSettingsDialog(settings: SettingsWithKey, { onSave, onClose }: SettingsDialogCommands) {
  const [state, dispatch] = useReducer(settingsDialogReducer, settings, initialSettingsDialogState);
  const busy = isBusy(state);

  const busyRef = useRef(busy);
  busyRef.current = busy;
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const requestClose = () => {
    if (!busyRef.current) closeRef.current();
  };

  useEffect(() => {
    let live = true;
    CommandClient.defaultPrompts().then(
      (defaults) => live && dispatch({ type: 'defaultsRead', defaults }),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const edit = <K extends keyof SettingsWithKey>(key: K, value: SettingsWithKey[K]) =>
    dispatch({ type: 'edit', patch: { [key]: value } as Partial<SettingsWithKey> });

  const testKey = async () => {
    dispatch({ type: 'testStarted' });
    try {
      const text = await CommandClient.testApiKey(
        typedKey(state),
        keyTestModel(state.draft) || DEFAULT_MODEL,
        state.draft.baseUrl,
      );
      dispatch({ type: 'testFinished', result: { ok: true, text } });
    } catch (e) {
      dispatch({ type: 'testFinished', result: { ok: false, text: errorText(e) } });
    }
  };

  const save = async () => {
    if (busy) return;
    const refusal = saveRefusal(state, settings.hasApiKey);
    if (refusal) {
      dispatch({ type: 'saveRefused', error: refusal });
      return;
    }
    dispatch({ type: 'saveStarted' });
    const key = typedKey(state);
    let error: string | null = null;
    try {
      await onSave({ ...state.draft, hasApiKey: settings.hasApiKey || key !== null }, key);
    } catch (e) {
      error = errorText(e);
    }
    dispatch({ type: 'saveFinished', error });
  };

  const remove = async (kind: Deletion, question: string, run: () => Promise<void>) => {
    if (busy) return;
    const confirmed = await confirmDialog(question, {
      title: T.DELETE_TITLE,
      kind: 'warning',
      okLabel: T.DELETE_CONFIRM,
      cancelLabel: T.CANCEL,
    });
    if (!confirmed) return;
    dispatch({ type: 'deleteStarted', kind });
    let error: string | null = null;
    try {
      await run();
    } catch (e) {
      error = errorText(e);
    }
    dispatch({ type: 'deleteFinished', error });
  };

  return {
    state,
    busy,
    requestClose,
    selectTab: (tab: SettingsTab) => dispatch({ type: 'tab', tab }),
    edit,
    choosePreset: (model: string) => dispatch({ type: 'edit', patch: { chatModel: model, translationModel: model } }),
    typeKey: (text: string) => dispatch({ type: 'keyTyped', text }),
    toggleKeyShown: () => dispatch({ type: 'keyShownToggled' }),
    restoreDefaults: () => dispatch({ type: 'defaultsRestored' }),
    testKey,
    save,
    remove,
  };
}
