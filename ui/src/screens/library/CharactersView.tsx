import { Copy, Download, Plus, Search, Sparkles, Star, Trash2, Upload, User, WandSparkles } from 'lucide-react';
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
} from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { CharacterSummary, Id } from '../../api/types';
import Avatar from '../../components/Avatar';
import { MENU_KEYBOARD_OFFSET, clampMenuPosition, visibleCharacters } from '../../lib/library';
import { toggleFavorite } from '../../lib/models';
import { releaseImageOnUnmount } from '../../lib/releaseImage';
import { readFavoriteCharacters, writeFavoriteCharacters } from '../../state/storage';
import * as T from '../../texts/library';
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

interface MenuState {
  character: CharacterSummary;
  x: number;
  y: number;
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
  if (characters.length === 0) {
    body = (
      <div className="empty-state library-empty">
        <Upload size={30} className="library-empty-icon" />
        <h2>{T.EMPTY_LIBRARY_TITLE}</h2>
        <p>{T.EMPTY_LIBRARY_TEXT}</p>
        <div className="library-empty-actions">
          <button type="button" className="btn primary" onClick={props.onQuickCreate}>
            <Sparkles size={14} />
            {T.CREATE_WITH_AI}
          </button>
          <button type="button" className="btn" onClick={props.onImport} disabled={importing}>
            <Plus size={14} />
            {T.CHOOSE_PNG}
          </button>
        </div>
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <div className="empty-state library-empty">
        <h2>{favoritesOnly ? T.NO_FAVORITES_TITLE : T.NOTHING_FOUND_TITLE}</h2>
        <p>{favoritesOnly ? T.NO_FAVORITES_TEXT : T.NOTHING_FOUND_TEXT}</p>
      </div>
    );
  } else {
    // Item 0 is the create tile while it shows; the characters follow.
    const offset = showCreateTile ? 1 : 0;
    const first = range?.first ?? 0;
    const end = range?.end ?? itemCount;
    body = (
      <div
        className={`library-grid${tileShadow ? ' painted-shadow' : ''}`}
        ref={gridRef}
        style={{
          ...(range ? { paddingTop: range.before, paddingBottom: range.after } : null),
          ...(tileShadow ? ({ '--tile-shadow-image': `url("${tileShadow}")` } as CSSProperties) : null),
        }}
      >
        {showCreateTile && first === 0 && (
          <div className="create-tile">
            <button type="button" className="create-tile-main" onClick={props.onQuickCreate}>
              <span className="create-tile-plus">
                <Plus size={22} />
              </span>
              <span className="create-tile-title">{T.NEW_CHARACTER}</span>
              <span className="create-tile-sub">{T.CREATE_WITH_AI}</span>
            </button>
            <span className="create-tile-or">{T.OR}</span>
            <button
              type="button"
              className="btn small"
              onClick={props.onImport}
              disabled={importing}
              title={T.IMPORT_PNG_TITLE}
            >
              {importing ? <span className="spinner small" /> : <Upload size={13} />}
              {T.IMPORT_PNG}
            </button>
          </div>
        )}
        {shown.slice(Math.max(0, first - offset), Math.max(0, end - offset)).map((character) => (
          <CharacterTile
            key={character.id}
            character={character}
            favorite={favoriteSet.has(character.id)}
            onOpen={openCharacter}
            onToggleFavorite={flipFavorite}
            onMenu={openMenu}
          />
        ))}
      </div>
    );
  }

  return (
    <div className="view library-view">
      <header className="view-header library-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
        <h1 className="view-title">
          {T.LIBRARY_TITLE}
          <span className="view-count">{characters.length}</span>
        </h1>
        <div className="library-actions">
          <button
            type="button"
            className={`btn ghost library-fav-filter${favoritesOnly ? ' is-active' : ''}`}
            title={T.FAVORITES_FILTER_TITLE}
            aria-pressed={favoritesOnly}
            onClick={() => setFavoritesOnly((on) => !on)}
          >
            <Star size={14} fill={favoritesOnly ? 'currentColor' : 'none'} />
            {T.FAVORITES_FILTER}
            {favorites.length > 0 && <span className="badge library-fav-count">{favorites.length}</span>}
          </button>
          <label className="library-search">
            <Search size={14} />
            <input
              className="input"
              type="search"
              placeholder={T.SEARCH_PLACEHOLDER}
              spellCheck={false}
              value={search}
              onChange={(event) => setSearch(event.currentTarget.value)}
            />
          </label>
          <button type="button" className="btn primary" onClick={props.onCreate}>
            <Sparkles size={14} />
            {T.CREATE}
          </button>
          <button
            type="button"
            className="btn library-quick"
            title={T.QUICK_CREATE}
            aria-label={T.QUICK_CREATE}
            onClick={props.onQuickCreate}
          >
            <WandSparkles size={14} />
            <span className="library-quick-text">{T.QUICK_CREATE}</span>
          </button>
          <button type="button" className="btn" onClick={props.onImport} disabled={importing}>
            {importing ? <span className="spinner small" /> : <Plus size={14} />}
            {T.IMPORT}
          </button>
        </div>
      </header>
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

interface TileProps {
  character: CharacterSummary;
  favorite: boolean;
  onOpen: (id: Id) => void;
  onToggleFavorite: (id: Id) => void;
  onMenu: (character: CharacterSummary, x: number, y: number) => void;
}

const CharacterTile = memo(function CharacterTile({ character, favorite, onOpen, onToggleFavorite, onMenu }: TileProps) {
  const onContextMenu = (event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    onMenu(character, event.clientX, event.clientY);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault();
      const rect = event.currentTarget.getBoundingClientRect();
      onMenu(character, rect.left + MENU_KEYBOARD_OFFSET, rect.top + MENU_KEYBOARD_OFFSET);
    }
  };
  const lang = character.translatedLangs[0];
  const favoriteLabel = favorite ? T.UNFAVORITE : T.FAVORITE;
  return (
    <div className={`character-tile${favorite ? ' is-favorite' : ''}`}>
      <button
        type="button"
        className="character-tile-main"
        onClick={() => onOpen(character.id)}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
      >
        <span className="character-tile-picture">
          {character.avatar ? (
            <img ref={releaseImageOnUnmount} src={character.avatar} alt="" draggable={false} />
          ) : (
            <Avatar name={character.name} size={150} radius={0} />
          )}
          <span className="character-tile-badges">
            {lang && <span className="badge accent">{lang.toUpperCase()}</span>}
            {character.nsfw && <span className="badge">{T.NSFW_BADGE}</span>}
            <span className="badge">{character.specVersion}</span>
          </span>
        </span>
        <span className="character-tile-name">{character.name}</span>
      </button>
      <button
        type="button"
        className="character-tile-star"
        title={favoriteLabel}
        aria-label={favoriteLabel}
        aria-pressed={favorite}
        onClick={() => onToggleFavorite(character.id)}
      >
        <Star size={14} fill={favorite ? 'currentColor' : 'none'} />
      </button>
    </div>
  );
});

interface MenuProps {
  menu: MenuState;
  onClose: () => void;
  onOpen: () => void;
  onDownload: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

function CharacterMenu({ menu, onClose, onOpen, onDownload, onDuplicate, onDelete }: MenuProps) {
  const firstItem = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    firstItem.current?.focus();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  // Every item closes the menu before it acts.
  const item = (action: () => void) => () => {
    onClose();
    action();
  };

  return (
    <>
      <div
        className="context-menu-layer"
        onMouseDown={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
        }}
      />
      <div className="menu character-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
        <button ref={firstItem} type="button" role="menuitem" className="menu-item" onClick={item(onOpen)}>
          <User size={14} />
          {T.MENU_OPEN}
        </button>
        <button type="button" role="menuitem" className="menu-item" onClick={item(onDownload)}>
          <Download size={14} />
          {T.MENU_DOWNLOAD}
        </button>
        <button type="button" role="menuitem" className="menu-item" onClick={item(onDuplicate)}>
          <Copy size={14} />
          {T.MENU_DUPLICATE}
        </button>
        <div className="menu-sep" role="separator" />
        <button type="button" role="menuitem" className="menu-item danger" onClick={item(onDelete)}>
          <Trash2 size={14} />
          {T.MENU_DELETE}
        </button>
      </div>
    </>
  );
}
