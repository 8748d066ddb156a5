// The web view's local storage: every key of the front end and every access
// to the storage lives here (lib/ holds only the pure readers of the stored
// texts). Every key begins with "vennic:"; every access is guarded, so an
// unavailable storage or an unreadable value gives the caller's default and a
// failed write is ignored.

import type { Id } from '../api/types';
import { parseBackdrop, type Backdrop } from '../lib/backdrop';
import { parseFavoriteCharacters } from '../lib/library';
import { favoriteModelsText, parseFavoriteModels, withSeededFavorites } from '../lib/models';
import { isBlank } from '../lib/whitespace';

export const STORAGE_PREFIX = 'vennic:';
export const SIDEBAR_OPEN_KEY = 'vennic:sidebar-open';
export const UPDATE_POSTPONED_KEY = 'vennic:update-postponed';
export const FAVORITE_CHARACTERS_KEY = 'vennic:favorite-characters';
export const FAVORITE_MODELS_KEY = 'vennic:favorite-models';
/** Set to "1" once the seeded ids were merged into the favourite models. */
export const FAVORITES_SEEDED_KEY = 'vennic:favorite-models:recommended-1214';
export const CREATOR_DRAFT_KEY = 'vennic:creator-draft:v1';
export const backdropKey = (chatId: string) => `vennic:backdrop:${chatId}`;
export const draftKey = (chatId: string) => `vennic:draft:${chatId}`;

function store(): Storage | null {
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStorage(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    /* storage full or unavailable: the preference is simply not kept */
  }
}

/** Like `writeStorage`, but tells whether the value was stored (false when full or unavailable). */
export function tryWriteStorage(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStorage(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    /* ignored like every storage failure */
  }
}

/** The parsed JSON under `key`, or `fallback` when absent or unreadable. */
export function readJson<T>(key: string, fallback: T): T {
  const text = readStorage(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown): void {
  writeStorage(key, JSON.stringify(value));
}

/** Removes every entry of the front end (the keys beginning with "vennic:"). */
export function clearVennicStorage(): void {
  const s = store();
  if (!s) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k !== null && k.startsWith(STORAGE_PREFIX)) keys.push(k);
    }
    for (const k of keys) s.removeItem(k);
  } catch {
    /* ignored */
  }
}

export const readSidebarOpen = () => readStorage(SIDEBAR_OPEN_KEY) !== '0';
export const writeSidebarOpen = (open: boolean) => writeStorage(SIDEBAR_OPEN_KEY, open ? '1' : '0');

/** The unsent composer text of one chat, as typed. */
export const loadDraft = (chatId: string): string => readStorage(draftKey(chatId)) ?? '';

/** Stores a non-blank text; a blank one removes the entry. */
export function saveDraft(chatId: string, text: string): void {
  if (isBlank(text)) removeStorage(draftKey(chatId));
  else writeStorage(draftKey(chatId), text);
}

/** The backdrop of one chat; each field missing or unusable takes its default. */
export const loadBackdrop = (chatId: string): Backdrop => parseBackdrop(readStorage(backdropKey(chatId)));

export const saveBackdrop = (chatId: string, backdrop: Backdrop) => writeJson(backdropKey(chatId), backdrop);

/** The favourite character ids; none when missing or unreadable. */
export const readFavoriteCharacters = (): Id[] => parseFavoriteCharacters(readStorage(FAVORITE_CHARACTERS_KEY));

export const writeFavoriteCharacters = (ids: readonly Id[]) => writeJson(FAVORITE_CHARACTERS_KEY, ids);

/** A storage the favourite models can be read from and written to (tests pass their own). */
export type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

/**
 * The stored favourite models, with the seeded ids merged in once. The marker
 * is written only after the merged list was stored, so a failed write retries
 * the merge next time, while an id the user un-starred later stays off.
 */
export function readFavoriteModels(storage: StorageLike | null = store()): string[] {
  let stored: string | null = null;
  let seeded = false;
  try {
    stored = storage?.getItem(FAVORITE_MODELS_KEY) ?? null;
    seeded = storage?.getItem(FAVORITES_SEEDED_KEY) != null;
  } catch {
    // An unreadable storage reads as empty and unseeded.
  }
  const favorites = parseFavoriteModels(stored);
  if (seeded) return favorites;
  const merged = withSeededFavorites(favorites);
  try {
    if (storage) {
      storage.setItem(FAVORITE_MODELS_KEY, favoriteModelsText(merged));
      storage.setItem(FAVORITES_SEEDED_KEY, '1');
    }
  } catch {
    // Used unstored; the merge runs again next time.
  }
  return merged;
}

export function writeFavoriteModels(ids: readonly string[], storage: StorageLike | null = store()): void {
  try {
    storage?.setItem(FAVORITE_MODELS_KEY, favoriteModelsText(ids));
  } catch {
    // Ignored: the star still shows for this picker.
  }
}
