// Unsent composer texts, one per chat, kept as typed under "vennic:draft:{chatId}".

import { isBlank } from './whitespace';

export const draftKey = (chatId: string) => `vennic:draft:${chatId}`;

export function loadDraft(chatId: string): string {
  try {
    return window.localStorage.getItem(draftKey(chatId)) ?? '';
  } catch {
    return '';
  }
}

/** Stores a non-blank text; a blank one removes the entry. Failures are ignored. */
export function saveDraft(chatId: string, text: string): void {
  try {
    if (isBlank(text)) window.localStorage.removeItem(draftKey(chatId));
    else window.localStorage.setItem(draftKey(chatId), text);
  } catch {
    // Ignored: the text stays in the composer.
  }
}
