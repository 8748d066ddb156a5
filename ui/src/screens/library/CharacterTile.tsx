import { Star } from 'lucide-react';
import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import type { CharacterSummary, Id } from '../../api/types';
import Avatar from '../../components/Avatar';
import { MENU_KEYBOARD_OFFSET } from '../../lib/library';
import { releaseImageOnUnmount } from '../../lib/releaseImage';
import * as T from '../../texts/library';

interface TileProps {
  character: CharacterSummary;
  favorite: boolean;
  onOpen: (id: Id) => void;
  onToggleFavorite: (id: Id) => void;
  onMenu: (character: CharacterSummary, x: number, y: number) => void;
}

/** One character of the grid; memoised, so an unchanged tile is not drawn again. */
export const CharacterTile = memo(function CharacterTile({ character, favorite, onOpen, onToggleFavorite, onMenu }: TileProps) {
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
