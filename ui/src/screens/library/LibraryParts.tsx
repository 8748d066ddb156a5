import { Plus, Search, Sparkles, Star, Upload, WandSparkles } from 'lucide-react';
import type { CSSProperties, RefObject } from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { CharacterSummary, Id } from '../../api/types';
import type { GridWindow } from '../../lib/gridWindow';
import * as T from '../../texts/library';
import { CharacterTile } from './CharacterTile';

interface HeaderProps {
  count: number;
  favoriteCount: number;
  favoritesOnly: boolean;
  onToggleFavoritesOnly: () => void;
  search: string;
  onSearch: (text: string) => void;
  importing: boolean;
  onCreate: () => void;
  onQuickCreate: () => void;
  onImport: () => void;
}

/** The library's title with its count, the favourites filter, the search and the ways to add characters. */
export function LibraryHeader({
  count,
  favoriteCount,
  favoritesOnly,
  onToggleFavoritesOnly,
  search,
  onSearch,
  importing,
  onCreate,
  onQuickCreate,
  onImport,
}: HeaderProps) {
  return (
    <header className="view-header library-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
      <h1 className="view-title">
        {T.LIBRARY_TITLE}
        <span className="view-count">{count}</span>
      </h1>
      <div className="library-actions">
        <button
          type="button"
          className={`btn ghost library-fav-filter${favoritesOnly ? ' is-active' : ''}`}
          title={T.FAVORITES_FILTER_TITLE}
          aria-pressed={favoritesOnly}
          onClick={onToggleFavoritesOnly}
        >
          <Star size={14} fill={favoritesOnly ? 'currentColor' : 'none'} />
          {T.FAVORITES_FILTER}
          {favoriteCount > 0 && <span className="badge library-fav-count">{favoriteCount}</span>}
        </button>
        <label className="library-search">
          <Search size={14} />
          <input
            className="input"
            type="search"
            placeholder={T.SEARCH_PLACEHOLDER}
            spellCheck={false}
            value={search}
            onChange={(event) => onSearch(event.currentTarget.value)}
          />
        </label>
        <button type="button" className="btn primary" onClick={onCreate}>
          <Sparkles size={14} />
          {T.CREATE}
        </button>
        <button
          type="button"
          className="btn library-quick"
          title={T.QUICK_CREATE}
          aria-label={T.QUICK_CREATE}
          onClick={onQuickCreate}
        >
          <WandSparkles size={14} />
          <span className="library-quick-text">{T.QUICK_CREATE}</span>
        </button>
        <button type="button" className="btn" onClick={onImport} disabled={importing}>
          {importing ? <span className="spinner small" /> : <Plus size={14} />}
          {T.IMPORT}
        </button>
      </div>
    </header>
  );
}

interface EmptyProps {
  importing: boolean;
  onImport: () => void;
  onQuickCreate: () => void;
}

/** A library with no characters at all. */
export function EmptyLibrary({ importing, onImport, onQuickCreate }: EmptyProps) {
  return (
    <div className="empty-state library-empty">
      <Upload size={30} className="library-empty-icon" />
      <h2>{T.EMPTY_LIBRARY_TITLE}</h2>
      <p>{T.EMPTY_LIBRARY_TEXT}</p>
      <div className="library-empty-actions">
        <button type="button" className="btn primary" onClick={onQuickCreate}>
          <Sparkles size={14} />
          {T.CREATE_WITH_AI}
        </button>
        <button type="button" className="btn" onClick={onImport} disabled={importing}>
          <Plus size={14} />
          {T.CHOOSE_PNG}
        </button>
      </div>
    </div>
  );
}

/** Characters exist, but the search or the favourites filter shows none. */
export function NothingShown({ favoritesOnly }: { favoritesOnly: boolean }) {
  return (
    <div className="empty-state library-empty">
      <h2>{favoritesOnly ? T.NO_FAVORITES_TITLE : T.NOTHING_FOUND_TITLE}</h2>
      <p>{favoritesOnly ? T.NO_FAVORITES_TEXT : T.NOTHING_FOUND_TEXT}</p>
    </div>
  );
}

interface GridProps {
  gridRef: RefObject<HTMLDivElement | null>;
  /** The mounted items and the space of the others; null mounts every item. */
  range: GridWindow | null;
  itemCount: number;
  /** The painted shadow's picture, or null where the stylesheet's own shadow is drawn. */
  tileShadow: string | null;
  showCreateTile: boolean;
  shown: readonly CharacterSummary[];
  favoriteSet: ReadonlySet<Id>;
  importing: boolean;
  onImport: () => void;
  onQuickCreate: () => void;
  onOpen: (id: Id) => void;
  onToggleFavorite: (id: Id) => void;
  onMenu: (character: CharacterSummary, x: number, y: number) => void;
}

/** The grid: item 0 is the create tile while it shows; the characters follow. Only `range` is mounted. */
export function LibraryGrid(props: GridProps) {
  const { gridRef, range, itemCount, tileShadow, showCreateTile, shown, favoriteSet, importing } = props;
  const offset = showCreateTile ? 1 : 0;
  const first = range?.first ?? 0;
  const end = range?.end ?? itemCount;
  return (
    <div
      className={`library-grid${tileShadow ? ' painted-shadow' : ''}`}
      ref={gridRef}
      style={{
        ...(range ? { paddingTop: range.before, paddingBottom: range.after } : null),
        ...(tileShadow ? ({ '--tile-shadow-image': `url("${tileShadow}")` } as CSSProperties) : null),
      }}
    >
      {showCreateTile && first === 0 && (
        <CreateTile importing={importing} onImport={props.onImport} onQuickCreate={props.onQuickCreate} />
      )}
      {shown.slice(Math.max(0, first - offset), Math.max(0, end - offset)).map((character) => (
        <CharacterTile
          key={character.id}
          character={character}
          favorite={favoriteSet.has(character.id)}
          onOpen={props.onOpen}
          onToggleFavorite={props.onToggleFavorite}
          onMenu={props.onMenu}
        />
      ))}
    </div>
  );
}

function CreateTile({ importing, onImport, onQuickCreate }: EmptyProps) {
  return (
    <div className="create-tile">
      <button type="button" className="create-tile-main" onClick={onQuickCreate}>
        <span className="create-tile-plus">
          <Plus size={22} />
        </span>
        <span className="create-tile-title">{T.NEW_CHARACTER}</span>
        <span className="create-tile-sub">{T.CREATE_WITH_AI}</span>
      </button>
      <span className="create-tile-or">{T.OR}</span>
      <button type="button" className="btn small" onClick={onImport} disabled={importing} title={T.IMPORT_PNG_TITLE}>
        {importing ? <span className="spinner small" /> : <Upload size={13} />}
        {T.IMPORT_PNG}
      </button>
    </div>
  );
}
