// The fixed model lists of the front end and the favourites of the model picker.

import * as T from '../texts/models';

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
    title: T.PRESET_FAST_TITLE,
    description: T.PRESET_FAST_DESCRIPTION,
    badge: T.PRESET_DEFAULT_BADGE,
  },
  {
    // A Llama 3.3 70B role-play fine-tune known for warm, emotive prose.
    id: 'Sao10K/L3.3-70B-Euryale-v2.3',
    title: T.PRESET_WARM_TITLE,
    description: T.PRESET_WARM_DESCRIPTION,
    badge: null,
  },
  {
    // A trillion-parameter mixture-of-experts model: the most thorough, and dearer.
    id: 'moonshotai/Kimi-K2-Instruct-0905',
    title: T.PRESET_DEEP_TITLE,
    description: T.PRESET_DEEP_DESCRIPTION,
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

function unique(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

/** The stored favourites' text read leniently: anything but an array of ids gives none; repeats go. */
export function parseFavoriteModels(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return unique(value.filter((id): id is string => typeof id === 'string'));
  } catch {
    return [];
  }
}

/** The favourites with the seeded ids added after them, each id once. */
export const withSeededFavorites = (favorites: readonly string[]): string[] =>
  unique([...favorites, ...SEEDED_FAVORITE_MODELS]);

/** The favourites as stored: each id once. */
export const favoriteModelsText = (ids: readonly string[]): string => JSON.stringify(unique(ids));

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
