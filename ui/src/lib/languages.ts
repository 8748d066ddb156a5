// Names of the card languages, each in its own language: the one table in
// the settings texts, looked up by code.

import { CARD_LANGUAGES } from '../texts/settings';

const LANGUAGE_NAMES: ReadonlyMap<string, string> = new Map(CARD_LANGUAGES.map((l) => [l.code, l.name]));

/** The display name of a language code; an unknown code is shown in upper case. */
export function languageName(code: string): string {
  return LANGUAGE_NAMES.get(code) ?? code.toUpperCase();
}
