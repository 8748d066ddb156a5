// The fixed model lists of the front end and the favourites of the model picker.

export interface RecommendedModel {
  id: string;
  title: string;
  description: string;
  /** A short label shown beside the title, or null. */
  badge: string | null;
}

/** The presets offered by the settings and tried by onboarding; the first is the default. */
export const RECOMMENDED_MODELS: readonly RecommendedModel[] = [
  {
    id: 'deepseek/deepseek-v4.1-flash-1214-abliterated',
    title: 'Быстрая и лёгкая',
    description: 'Мгновенные ответы и небольшой расход. Хорошо подходит для повседневных чатов.',
    badge: 'По умолчанию',
  },
  {
    // A Llama 3.3 70B role-play fine-tune known for warm, emotive prose.
    id: 'Sao10K/L3.3-70B-Euryale-v2.3',
    title: 'Тёплая и эмоциональная',
    description: 'Более живые эмоции, мягкий и естественный стиль общения.',
    badge: null,
  },
  {
    // A trillion-parameter mixture-of-experts model: the most thorough, and dearer.
    id: 'moonshotai/Kimi-K2-Instruct-0905',
    title: 'Мощная и глубокая',
    description: 'Самые подробные ответы и сложные сцены. Расход выше.',
    badge: null,
  },
];

/** Used wherever a model is needed and none is set. */
export const DEFAULT_MODEL = RECOMMENDED_MODELS[0].id;

/** The default model's family as other providers of the catalogue offer it; starred once. */
export const SEEDED_FAVORITE_MODELS: readonly string[] = [
  'deepseek-ai/deepseek-v4.1-flash',
  'TEE/deepseek-v4.1-flash',
  'huihui-ai/deepseek-v4.1-flash-abliterated',
];

export const FAVORITE_MODELS_KEY = 'vennic:favorite-models';
/** Set to "1" once the seeded ids were merged into the favourites. */
export const FAVORITES_SEEDED_KEY = 'vennic:favorite-models:recommended-1214';

/** The storage the favourites live in; null when the web view offers none. */
export type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

export function defaultStorage(): StorageLike | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function unique(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

function parseFavorites(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return unique(value.filter((id): id is string => typeof id === 'string'));
  } catch {
    return [];
  }
}

/**
 * The stored favourites, with the seeded ids merged in once. The marker is
 * written only after the merged list was stored, so a failed write retries the
 * merge next time, while an id the user un-starred later stays off.
 */
export function readFavoriteModels(storage: StorageLike | null = defaultStorage()): string[] {
  let stored: string | null = null;
  let seeded = false;
  try {
    stored = storage?.getItem(FAVORITE_MODELS_KEY) ?? null;
    seeded = storage?.getItem(FAVORITES_SEEDED_KEY) != null;
  } catch {
    // An unreadable storage reads as empty and unseeded.
  }
  const favorites = parseFavorites(stored);
  if (seeded) return favorites;
  const merged = unique([...favorites, ...SEEDED_FAVORITE_MODELS]);
  try {
    if (storage) {
      storage.setItem(FAVORITE_MODELS_KEY, JSON.stringify(merged));
      storage.setItem(FAVORITES_SEEDED_KEY, '1');
    }
  } catch {
    // Used unstored; the merge runs again next time.
  }
  return merged;
}

export function writeFavoriteModels(ids: readonly string[], storage: StorageLike | null = defaultStorage()): void {
  try {
    storage?.setItem(FAVORITE_MODELS_KEY, JSON.stringify(unique(ids)));
  } catch {
    // Ignored: the star still shows for this picker.
  }
}

/** Removes the id when present, else appends it. */
export function toggleFavorite(favorites: readonly string[], id: string): string[] {
  return favorites.includes(id) ? favorites.filter((f) => f !== id) : [...favorites, id];
}

export const MAX_VISIBLE_MODELS = 100;

/** Catalogue entries containing the filter (ignoring case), favourites first, at most 100. */
export function visibleModels<T extends { id: string }>(
  models: readonly T[],
  filter: string,
  favorites: readonly string[],
): T[] {
  const query = filter.trim().toLowerCase();
  const matching = query ? models.filter((m) => m.id.toLowerCase().includes(query)) : models;
  const starred = new Set(favorites);
  const first = matching.filter((m) => starred.has(m.id));
  const rest = matching.filter((m) => !starred.has(m.id));
  return [...first, ...rest].slice(0, MAX_VISIBLE_MODELS);
}
