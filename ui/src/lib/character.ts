// Pure rules of the character page: which text of a segment is shown, the
// greetings, the edit keys and their segment paths, the fields a save sends,
// the example dialogue as read, and the translation progress.

import type { CardView, CharacterDetail, Progress } from '../api/types';
import { DEFAULT_USER_NAME } from '../texts/onboarding';
import { isolateName } from './bidi';

/** "original", or a language code. */
export type ShownLanguage = string;
export const ORIGINAL = 'original';


/** The card text of a segment, or its non-blank translation in the shown language. */
export function shownText(
  detail: Pick<CharacterDetail, 'translations'>,
  shownLang: ShownLanguage,
  path: string,
  cardText: string,
): string {
  if (shownLang === ORIGINAL) return cardText;
  const translated = detail.translations[shownLang]?.[path];
  return typeof translated === 'string' && translated.trim() !== '' ? translated : cardText;
}

/** The first message followed by the alternate greetings. */
export function greetingsOf(card: Pick<CardView, 'firstMes' | 'alternateGreetings'>): string[] {
  return [card.firstMes, ...card.alternateGreetings];
}

/** The segment path of greeting i: "first_mes", then "altGreeting:0", "altGreeting:1"… */
export function greetingPath(index: number): string {
  return index === 0 ? 'first_mes' : `altGreeting:${index - 1}`;
}

export function greetingKey(index: number): string {
  return `greeting:${index}`;
}

/** The card fields that are edited by a key equal to their segment path, in edit order. */
export const PLAIN_FIELDS = [
  ['description', 'description'],
  ['personality', 'personality'],
  ['scenario', 'scenario'],
  ['mes_example', 'mesExample'],
  ['creator_notes', 'creatorNotes'],
  ['system_prompt', 'systemPrompt'],
  ['post_history_instructions', 'postHistoryInstructions'],
] as const satisfies ReadonlyArray<readonly [string, keyof CardView]>;

export interface EditEntry {
  key: string;
  path: string;
  cardText: string;
}

/** Every edit key with its segment path and card text, in edit-key order. */
export function editEntries(card: CardView): EditEntry[] {
  const entries: EditEntry[] = PLAIN_FIELDS.map(([path, field]) => ({ key: path, path, cardText: card[field] as string }));
  greetingsOf(card).forEach((text, i) => entries.push({ key: greetingKey(i), path: greetingPath(i), cardText: text }));
  return entries;
}

/** The texts an edit starts from: the shown text of every edit key. */
export function startingEdits(detail: CharacterDetail, shownLang: ShownLanguage): Record<string, string> {
  const edits: Record<string, string> = {};
  for (const entry of editEntries(detail.card)) edits[entry.key] = shownText(detail, shownLang, entry.path, entry.cardText);
  return edits;
}

/**
 * The fields a save sends: each edit key whose text differs from the one it
 * started with, under its segment path, in edit-key order.
 */
export function changedFields(
  card: CardView,
  start: Record<string, string>,
  edited: Record<string, string>,
): Record<string, string> {
  const fields: Record<string, string> = {};
  for (const entry of editEntries(card)) {
    const now = edited[entry.key] ?? '';
    if (now !== (start[entry.key] ?? '')) fields[entry.path] = now;
  }
  return fields;
}

/** Rows of a text area for a text: its lines plus one, within the bounds. */
export function textareaRows(text: string, min: number, max: number): number {
  const lines = text.split('\n').length;
  return Math.min(max, Math.max(min, lines + 1));
}

/**
 * The example dialogue as read: "<START>" becomes a separator, the character
 * and user placeholders become the names (isolated from the words around
 * them). Blank stays empty.
 */
export function formatExampleDialogue(text: string, characterName: string, userName: string): string {
  if (text.trim() === '') return '';
  const user = isolateName(userName.trim() === '' ? DEFAULT_USER_NAME : userName.trim());
  const character = isolateName(characterName);
  return text
    .replace(/<START>/gi, '— — —')
    .replace(/\{\{\s*char\s*\}\}|\{char\}|<char>|<bot>/gi, () => character)
    .replace(/\{\{\s*user\s*\}\}|\{user\}|<user>/gi, () => user)
    .trim();
}

/** The translation progress in whole percent; 0 before the first count. */
export function progressPercent(progress: Progress | null | undefined): number {
  if (!progress || !(progress.total > 0)) return 0;
  return Math.round((progress.done / progress.total) * 100);
}

/** "5 янв.": the day and the short month name in Russian; empty for an unreadable date. */
export function dayMonthLabel(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString('ru-RU', { day: 'numeric', month: 'short' });
}
