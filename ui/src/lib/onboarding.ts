// The onboarding's pure rules: which models a new key is tried with, how a
// failure of the key step is put to the user, and what the profile step
// starts with.

import type { Settings } from '../api/types';
import { CONNECT_FAILED, DEFAULT_USER_NAME, KEY_REJECTED, MODEL_SILENT, NO_CONNECTION } from '../texts/onboarding';

/**
 * The models a new key is tested with, in order: the settings' chat model,
 * its translation model, then the recommended ones; trimmed, blanks dropped,
 * each id only at its first place.
 */
export function candidateModels(
  settings: Pick<Settings, 'chatModel' | 'translationModel'>,
  recommended: readonly string[],
): string[] {
  const out: string[] = [];
  for (const raw of [settings.chatModel, settings.translationModel, ...recommended]) {
    const id = (raw ?? '').trim();
    if (id !== '' && !out.includes(id)) out.push(id);
  }
  return out;
}

const NETWORK = ['network', 'timeout', 'connect', 'dns'];
const API_KEY = /api[_ -]?key/;

/** One of the four texts the key step shows for a failure. */
export function classifyKeyError(error: string): string {
  const text = error.toLowerCase();
  const has = (words: readonly string[]) => words.some((w) => text.includes(w));
  const keyWords = has(['401', '403', 'unauthorized', 'invalid', 'ключ']) || API_KEY.test(text);
  if (keyWords && !has(NETWORK)) return KEY_REJECTED;
  if (has([...NETWORK, 'fetch', 'соединен'])) return NO_CONNECTION;
  if (has(['404', 'model', 'модел'])) return MODEL_SILENT;
  return CONNECT_FAILED;
}

/**
 * The profile step's language: the web view's language before the first
 * hyphen when it is one of `codes`, else the settings' language, else "ru".
 */
export function initialLanguage(webViewLanguage: string | undefined, targetLang: string, codes: readonly string[]): string {
  const primary = (webViewLanguage ?? '').split('-')[0].toLowerCase();
  if (codes.includes(primary)) return primary;
  return targetLang === '' ? 'ru' : targetLang;
}

/** The profile step's name: empty for the built-in placeholder name. */
export const initialName = (userName: string) => (userName === DEFAULT_USER_NAME ? '' : userName);

/**
 * Resolves with `promise`, or rejects with `text` once `ms` have passed, so a
 * request that never answers cannot hold the caller.
 */
export function withTimeout<T>(promise: Promise<T>, ms: number, text: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(text), ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}
