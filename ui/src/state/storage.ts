// The web view's local storage. Every key of the front end begins with
// "vennic:"; every access is guarded, so an unavailable storage or an
// unreadable value gives the caller's default and a failed write is ignored.

export const STORAGE_PREFIX = 'vennic:';
export const SIDEBAR_OPEN_KEY = 'vennic:sidebar-open';
export const UPDATE_POSTPONED_KEY = 'vennic:update-postponed';
export const FAVORITE_CHARACTERS_KEY = 'vennic:favorite-characters';
export const FAVORITE_MODELS_KEY = 'vennic:favorite-models';
export const FAVORITE_MODELS_MERGED_KEY = 'vennic:favorite-models:recommended-1214';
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
