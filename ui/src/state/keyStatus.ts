// The state of the NanoGPT key as the sidebar shows it.

import { useEffect, useRef, useState } from 'react';
import { errorText } from '../api/client';
import type { SettingsWithKey } from '../api/types';
import { KEY_NEEDS_MODEL } from '../texts/frame';
import { keyTestModel } from './settings';

export type KeyStatus = 'missing' | 'unconfigured' | 'checking' | 'ok' | 'error';

export interface KeyState {
  status: KeyStatus;
  error: string;
}

export const KEY_TEST_DELAY_MS = 2200;

/** What the settings alone decide; `model` is set when a test must run. */
export function evaluateKey(settings: Pick<SettingsWithKey, 'hasApiKey' | 'chatModel' | 'translationModel'>): KeyState & {
  model: string | null;
} {
  if (!settings.hasApiKey) return { status: 'missing', error: '', model: null };
  const model = keyTestModel(settings);
  if (model === '') return { status: 'unconfigured', error: KEY_NEEDS_MODEL, model: null };
  return { status: 'checking', error: '', model };
}

/**
 * The sidebar's key state: re-evaluated when the stored-key flag, a model or
 * the lock state changes, while the settings are loaded and the interface is
 * unlocked. A test runs KEY_TEST_DELAY_MS after the last change; a later
 * change cancels a pending test and an answer of a superseded one is ignored.
 */
export function useKeyStatus(
  settings: Pick<SettingsWithKey, 'hasApiKey' | 'chatModel' | 'translationModel'> | null,
  locked: boolean,
  test: (model: string) => Promise<unknown>,
): KeyState {
  const [key, setKey] = useState<KeyState>({ status: 'missing', error: '' });
  const testRef = useRef(test);
  testRef.current = test;
  const loaded = settings !== null;
  const hasApiKey = settings?.hasApiKey ?? false;
  const chatModel = settings?.chatModel ?? '';
  const translationModel = settings?.translationModel ?? '';
  useEffect(() => {
    if (!loaded || locked) return;
    const evaluated = evaluateKey({ hasApiKey, chatModel, translationModel });
    setKey({ status: evaluated.status, error: evaluated.error });
    const model = evaluated.model;
    if (model === null) return;
    let current = true;
    const timer = setTimeout(() => {
      testRef.current(model).then(
        () => current && setKey({ status: 'ok', error: '' }),
        (e) => current && setKey({ status: 'error', error: errorText(e) }),
      );
    }, KEY_TEST_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [loaded, locked, hasApiKey, chatModel, translationModel]);
  return key;
}
