import { useEffect, useReducer, useRef } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { listenDragDrop, openFileDialog, readClipboardText } from '../../api/shell';
import type { Id, SettingsWithKey } from '../../api/types';
import { DEFAULT_MODEL, RECOMMENDED_MODELS } from '../../lib/models';
import { candidateModels, classifyKeyError, initialLanguage, initialName, withTimeout } from '../../lib/onboarding';
import { modelServiceSite } from '../../lib/settingsDraft';
import * as T from '../../texts/onboarding';
import {
  initialOnboarding,
  keyRefusal,
  nameRefusal,
  onboardingReducer,
  profileSettings,
  settingsOnly,
  type Step,
  type TypedField,
} from './onboardingState';

/** How long one candidate model's key test may take before the step gives up. */
export const KEY_TEST_TIMEOUT_MS = 60_000;

const isPng = (path: string) => path.toLowerCase().endsWith('.png');

function initialState(settings: SettingsWithKey, languages: readonly string[]) {
  return initialOnboarding(
    initialName(settings.userName),
    initialLanguage(typeof navigator === 'undefined' ? undefined : navigator.language, settings.targetLang, languages),
    settings.chatModel === '' ? DEFAULT_MODEL : settings.chatModel,
    settings.userAge,
    settings.userDescription,
  );
}

/**
 * Runs the onboarding's state and holds its commands. `languages` are the
 * codes the profile step offers.
 */
export function useOnboarding(
  settings: SettingsWithKey,
  languages: readonly string[],
  onFinish: (characterId: Id | null) => void | Promise<void>,
) {
  const [state, send] = useReducer(onboardingReducer, undefined, () => initialState(settings, languages));
  // The guard against a second command: set at once, before the next render,
  // and read by the drop handler, which outlives any one render.
  const busyRef = useRef(false);
  const begin = (skipping = false) => {
    if (busyRef.current) return false;
    busyRef.current = true;
    send({ type: skipping ? 'skipping' : 'started' });
    return true;
  };
  const end = (error?: string, step?: Step) => {
    busyRef.current = false;
    send(error === undefined ? { type: 'succeeded', step } : { type: 'failed', error });
  };

  // Step 1.

  const connect = async () => {
    if (busyRef.current) return;
    const refusal = keyRefusal(state);
    if (refusal !== null) return send({ type: 'refused', error: refusal });
    const trimmed = state.key.trim();
    begin();
    try {
      await CommandClient.setApiKey(trimmed);
    } catch (e) {
      // Nothing was tested yet: a failure to store the key is shown as it came.
      return end(errorText(e));
    }
    try {
      let chosen: string | null = null;
      let lastFailure: string | null = null;
      for (const candidate of candidateModels(settings, RECOMMENDED_MODELS.map((m) => m.id))) {
        try {
          await withTimeout(CommandClient.testApiKey(trimmed, candidate), KEY_TEST_TIMEOUT_MS, T.KEY_TEST_TIMED_OUT);
          chosen = candidate;
          break;
        } catch (e) {
          lastFailure = errorText(e);
          // A silent service stays silent for every model: waiting another
          // minute per candidate would only hold the user longer.
          if (lastFailure === T.KEY_TEST_TIMED_OUT) break;
        }
      }
      if (chosen === null) throw lastFailure ?? T.KEY_TEST_FAILED;
      send({ type: 'modelChosen', model: chosen });
      await CommandClient.saveSettings({ ...settingsOnly(settings), chatModel: chosen, translationModel: chosen });
      end(undefined, 2);
    } catch (e) {
      end(classifyKeyError(errorText(e)));
    }
  };

  const paste = async () => {
    let text: string;
    try {
      text = (await readClipboardText()).trim();
    } catch {
      return send({ type: 'refused', error: T.CLIPBOARD_FAILED });
    }
    send(text === '' ? { type: 'refused', error: T.CLIPBOARD_EMPTY } : { type: 'pasted', text });
  };

  const openGuide = async () => {
    try {
      await CommandClient.openExternal(modelServiceSite(settings.baseUrl));
    } catch {
      // The key step shows only its own texts; the link simply does nothing.
    }
  };

  // Step 2.

  const saveProfile = async (checkName: boolean) => {
    if (busyRef.current) return;
    const refusal = nameRefusal(state, checkName);
    if (refusal !== null) return send({ type: 'refused', error: refusal });
    begin();
    try {
      await CommandClient.saveSettings(profileSettings(settingsOnly(settings), state));
      end(undefined, 3);
    } catch (e) {
      end(errorText(e));
    }
  };

  // Step 3.

  // Runs one way of getting a first character: an id ends the onboarding
  // with it, a text is shown as the error.
  const finishWith = async (run: () => Promise<{ id: Id } | { error: string }>) => {
    if (!begin()) return;
    try {
      const got = await run();
      if ('id' in got) {
        await onFinish(got.id);
        end();
      } else end(got.error);
    } catch (e) {
      end(errorText(e));
    }
  };

  const importPaths = async (paths: string[]) => {
    if (paths.length === 0) return;
    await finishWith(async () => {
      const outcomes = await CommandClient.importCards(paths);
      const imported = outcomes.find((o) => o.character !== null)?.character;
      return imported ? { id: imported.id } : { error: outcomes[0]?.error ?? T.IMPORT_FAILED };
    });
  };

  const choosePng = async () => {
    if (busyRef.current) return;
    let chosen: string | string[] | null;
    try {
      chosen = await openFileDialog({ multiple: false, filters: [{ name: T.CARD_FILTER, extensions: ['png'] }] });
    } catch (e) {
      return send({ type: 'refused', error: errorText(e) });
    }
    if (chosen === null) return;
    await importPaths(Array.isArray(chosen) ? chosen : [chosen]);
  };

  const importDemo = () => finishWith(async () => ({ id: (await CommandClient.importDemoCard()).id }));

  const skip = async () => {
    if (!begin(true)) return;
    try {
      await onFinish(null);
    } finally {
      end();
    }
  };

  // Only step 3 takes dropped files; the window's own import is off meanwhile.
  const importRef = useRef(importPaths);
  importRef.current = importPaths;
  useEffect(() => {
    if (state.step !== 3) return;
    const stop = listenDragDrop((event) => {
      if (event.type === 'enter' || event.type === 'over') {
        send({ type: 'dragOver', on: true });
        return;
      }
      send({ type: 'dragOver', on: false });
      if (event.type === 'drop' && !busyRef.current) void importRef.current(event.paths.filter(isPng));
    });
    return () => {
      stop();
      send({ type: 'dragOver', on: false });
    };
  }, [state.step]);

  return {
    state,
    type: (field: TypedField, value: string) => send({ type: 'typed', field, value }),
    toggleKeyShown: () => send({ type: 'keyShownToggled' }),
    goTo: (step: Step) => send({ type: 'goTo', step }),
    connect,
    paste,
    openGuide,
    saveProfile,
    choosePng,
    importDemo,
    skip,
  };
}

export type OnboardingCommands = Omit<ReturnType<typeof useOnboarding>, 'state'>;
