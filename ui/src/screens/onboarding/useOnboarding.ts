import { useEffect, useRef } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { listenDragDrop, openFileDialog, readClipboardText } from '../../api/shell';
import type { Id, SettingsWithKey } from '../../api/types';
import { DEFAULT_MODEL, RECOMMENDED_MODELS } from '../../lib/models';
import { candidateModels, classifyKeyError, initialLanguage, initialName, withTimeout } from '../../lib/onboarding';
import { modelServiceSite } from '../../lib/settingsDraft';
import * as T from '../../texts/onboarding';
import { useMachine } from '../useMachine';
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
 * Tests `key` on each candidate in order and gives the first that answers;
 * throws the last failure when none does.
 */
async function firstAnsweringModel(key: string, candidates: readonly string[]): Promise<string> {
  let lastFailure: string | null = null;
  for (const candidate of candidates) {
    try {
      await withTimeout(CommandClient.testApiKey(key, candidate), KEY_TEST_TIMEOUT_MS, T.KEY_TEST_TIMED_OUT);
      return candidate;
    } catch (e) {
      lastFailure = errorText(e);
      // A silent service stays silent for every model: waiting another
      // minute per candidate would only hold the user longer.
      if (lastFailure === T.KEY_TEST_TIMED_OUT) break;
    }
  }
  throw lastFailure ?? T.KEY_TEST_FAILED;
}

/**
 * While `active`, dropped files light the drop zone and their PNGs go to
 * `importPaths` unless a command runs; the window's own import is off meanwhile.
 */
function useCardDrop(
  active: boolean,
  isBusy: () => boolean,
  importPaths: (paths: string[]) => Promise<void>,
  onDragOver: (on: boolean) => void,
) {
  const importRef = useRef(importPaths);
  importRef.current = importPaths;
  const overRef = useRef(onDragOver);
  overRef.current = onDragOver;
  const busyRef = useRef(isBusy);
  busyRef.current = isBusy;
  useEffect(() => {
    if (!active) return;
    const stop = listenDragDrop((event) => {
      if (event.type === 'enter' || event.type === 'over') {
        overRef.current(true);
        return;
      }
      overRef.current(false);
      if (event.type === 'drop' && !busyRef.current()) void importRef.current(event.paths.filter(isPng));
    });
    return () => {
      stop();
      overRef.current(false);
    };
  }, [active]);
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
  const [state, send, now] = useMachine(onboardingReducer, () => initialState(settings, languages));
  // One command at a time: `now()` sees a start at once, before the next render.
  const isBusy = () => now().busy;
  const begin = (skipping = false) => {
    if (isBusy()) return false;
    send({ type: skipping ? 'skipping' : 'started' });
    return true;
  };
  const end = (error?: string, step?: Step) =>
    send(error === undefined ? { type: 'succeeded', step } : { type: 'failed', error });

  // Step 1.

  const connect = async () => {
    if (isBusy()) return;
    const refusal = keyRefusal(now());
    if (refusal !== null) return send({ type: 'refused', error: refusal });
    const trimmed = now().key.trim();
    begin();
    try {
      await CommandClient.setApiKey(trimmed);
    } catch (e) {
      // Nothing was tested yet: a failure to store the key is shown as it came.
      return end(errorText(e));
    }
    try {
      const chosen = await firstAnsweringModel(trimmed, candidateModels(settings, RECOMMENDED_MODELS.map((m) => m.id)));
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
    if (isBusy()) return;
    const refusal = nameRefusal(now(), checkName);
    if (refusal !== null) return send({ type: 'refused', error: refusal });
    begin();
    try {
      await CommandClient.saveSettings(profileSettings(settingsOnly(settings), now()));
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
    if (isBusy()) return;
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

  // Only step 3 takes dropped files.
  useCardDrop(state.step === 3, isBusy, importPaths, (on) => send({ type: 'dragOver', on }));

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
