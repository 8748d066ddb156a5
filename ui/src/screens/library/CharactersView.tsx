import { useCallback, useMemo, useRef, useState } from 'react';
import type { CharacterSummary, Id } from '../../api/types';
import { clampMenuPosition, visibleCharacters } from '../../lib/library';
import { toggleFavorite } from '../../lib/models';
import { readFavoriteCharacters, writeFavoriteCharacters } from '../../state/storage';
import { CharacterMenu, type MenuState } from './CharacterMenu';
import { EmptyLibrary, LibraryGrid, LibraryHeader, NothingShown } from './LibraryParts';
import { useGridWindow } from './useGridWindow';
import { useTileShadow } from './useTileShadow';
import './CharactersView.css';

export interface CharactersViewProps {
  characters: CharacterSummary[];
  importing: boolean;
  onOpen: (id: Id) => void;
  onImport: () => void;
  onCreate: () => void;
  onQuickCreate: () => void;
  onDownload: (character: CharacterSummary) => void;
  onDuplicate: (character: CharacterSummary) => void;
  onDelete: (character: CharacterSummary) => void;
}

/** The library: a grid of every character with search, favourites and a context menu. */
export default function CharactersView(props: CharactersViewProps) {
  const { characters, importing } = props;
  const [search, setSearch] = useState('');
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [favorites, setFavorites] = useState<Id[]>(readFavoriteCharacters);
  const [menu, setMenu] = useState<MenuState | null>(null);

  // The grid follows the field in the same frame: only the rows near the
  // viewport are mounted (useGridWindow), so a keystroke's render is small.
  const shown = useMemo(
    () => visibleCharacters(characters, { search, favoritesOnly, favorites }),
    [characters, search, favoritesOnly, favorites],
  );
  const favoriteSet = useMemo(() => new Set(favorites), [favorites]);

  const flipFavorite = useCallback((id: Id) => {
    setFavorites((current) => {
      const next = toggleFavorite(current, id);
      writeFavoriteCharacters(next);
      return next;
    });
  }, []);

  const openMenu = useCallback((character: CharacterSummary, x: number, y: number) => {
    setMenu({ character, ...clampMenuPosition(x, y, window.innerWidth, window.innerHeight) });
  }, []);

  // Tiles keep one callback for their whole life, so an unchanged tile is
  // not drawn again when the grid changes.
  const onOpenRef = useRef(props.onOpen);
  onOpenRef.current = props.onOpen;
  const openCharacter = useCallback((id: Id) => onOpenRef.current(id), []);

  const showCreateTile = search.trim() === '' && !favoritesOnly;
  const itemCount = shown.length + (showCreateTile ? 1 : 0);
  const { bodyRef, gridRef, range, onScroll } = useGridWindow(itemCount, showCreateTile);
  const tileShadow = useTileShadow();

  let body;
  if (characters.length === 0) body = <EmptyLibrary importing={importing} onImport={props.onImport} onQuickCreate={props.onQuickCreate} />;
  else if (shown.length === 0) body = <NothingShown favoritesOnly={favoritesOnly} />;
  else
    body = (
      <LibraryGrid
        gridRef={gridRef}
        range={range}
        itemCount={itemCount}
        tileShadow={tileShadow}
        showCreateTile={showCreateTile}
        shown={shown}
        favoriteSet={favoriteSet}
        importing={importing}
        onImport={props.onImport}
        onQuickCreate={props.onQuickCreate}
        onOpen={openCharacter}
        onToggleFavorite={flipFavorite}
        onMenu={openMenu}
      />
    );

  return (
    <div className="view library-view">
      <LibraryHeader
        count={characters.length}
        favoriteCount={favorites.length}
        favoritesOnly={favoritesOnly}
        onToggleFavoritesOnly={() => setFavoritesOnly((on) => !on)}
        search={search}
        onSearch={setSearch}
        importing={importing}
        onCreate={props.onCreate}
        onQuickCreate={props.onQuickCreate}
        onImport={props.onImport}
      />
      <div className="view-body library-body" ref={bodyRef} onScroll={onScroll}>
        {body}
      </div>
      {menu && (
        <CharacterMenu
          menu={menu}
          onClose={() => setMenu(null)}
          onOpen={() => props.onOpen(menu.character.id)}
          onDownload={() => props.onDownload(menu.character)}
          onDuplicate={() => props.onDuplicate(menu.character)}
          onDelete={() => props.onDelete(menu.character)}
        />
      )}
    </div>
  );
}

