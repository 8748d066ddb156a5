// Pure rules of the character library: which characters the grid shows, in
// which order, and where the context menu may open.

import type { CharacterSummary, Id } from '../api/types';

export interface LibraryFilter {
  search: string;
  favoritesOnly: boolean;
  favorites: readonly Id[];
}

/**
 * The characters the grid shows: favourites only when asked, those whose name
 * or one tag contains the trimmed search text (letter case ignored); list
 * order kept, except that favourites come first.
 */
export function visibleCharacters(characters: readonly CharacterSummary[], filter: LibraryFilter): CharacterSummary[] {
  const query = filter.search.trim().toLowerCase();
  const favorites = new Set(filter.favorites);
  const first: CharacterSummary[] = [];
  const rest: CharacterSummary[] = [];
  for (const character of characters) {
    const favorite = favorites.has(character.id);
    if (filter.favoritesOnly && !favorite) continue;
    if (query !== '' && !matches(character, query)) continue;
    (favorite ? first : rest).push(character);
  }
  return first.concat(rest);
}

function matches(character: CharacterSummary, query: string): boolean {
  if (character.name.toLowerCase().includes(query)) return true;
  return character.tags.some((tag) => tag.toLowerCase().includes(query));
}

/** The stored favourite character ids read leniently: anything but an array gives none; ids of deleted characters stay. */
export function parseFavoriteCharacters(text: string | null): Id[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((id): id is Id => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export const MENU_MARGIN = 8;
export const MENU_RESERVED_WIDTH = 222;
export const MENU_RESERVED_HEIGHT = 160;
/** Where the keyboard opens the menu, from the focused tile's top-left corner. */
export const MENU_KEYBOARD_OFFSET = 42;

/** The menu's corner, kept inside the window. */
export function clampMenuPosition(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
): { x: number; y: number } {
  return {
    x: Math.max(MENU_MARGIN, Math.min(x, windowWidth - MENU_RESERVED_WIDTH)),
    y: Math.max(MENU_MARGIN, Math.min(y, windowHeight - MENU_RESERVED_HEIGHT)),
  };
}
