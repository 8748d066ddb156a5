import { UserRound, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { CommandClient } from '../../api/client';
import type { CharacterDetail, CharacterSummary } from '../../api/types';
import { plainDescription } from '../../lib/describe';
import { displayMacros } from '../../lib/prose';
import {
  BADGE_NSFW,
  CLOSE,
  PANEL_FAILED,
  PANEL_LOADING,
  PANEL_NO_DESCRIPTION,
  PANEL_OPEN_PROFILE,
  PANEL_TITLE,
  panelLabel,
} from '../../texts/chats';

interface Props {
  character: CharacterSummary;
  targetLang: string;
  onClose: () => void;
  onOpenProfile: () => void;
}

const SHOWN_TAGS = 4;

/** The translated description when there is one, else the card's description, else its personality. */
export function descriptionSource(detail: CharacterDetail, targetLang: string): string {
  const translated = detail.translations[targetLang]?.description;
  if (translated) return translated;
  return detail.card.description || detail.card.personality || '';
}

/** "О персонаже": the picture, badges and a plain-text description of the chat's character. */
export default function CharacterPanel({ character, targetLang, onClose, onOpenProfile }: Props) {
  // The detail is tagged with the id it answers, so an answer for a character
  // no longer shown is never taken.
  const [loaded, setLoaded] = useState<{ id: string; detail: CharacterDetail | null; failed: boolean } | null>(null);
  useEffect(() => {
    let live = true;
    setLoaded(null);
    CommandClient.getCharacter(character.id).then(
      (detail) => live && setLoaded({ id: character.id, detail, failed: false }),
      () => live && setLoaded({ id: character.id, detail: null, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [character.id]);

  const state = loaded?.id === character.id ? loaded : null;
  const text = state?.detail ? plainDescription(displayMacros(descriptionSource(state.detail, targetLang), character.name)) : '';
  const extraTags = character.tags.length - SHOWN_TAGS;

  return (
    <aside className="character-panel" aria-label={panelLabel(character.name)}>
      <div className="character-panel-head">
        <span>{PANEL_TITLE}</span>
        <button type="button" className="icon-btn" title={CLOSE} aria-label={CLOSE} onClick={onClose}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="character-panel-body">
        <div className="character-panel-picture">
          {character.avatar ? (
            <img src={character.avatar} alt={character.name} draggable={false} />
          ) : (
            <UserRound size={40} aria-hidden />
          )}
        </div>
        <button type="button" className="btn small character-panel-open" onClick={onOpenProfile}>
          {PANEL_OPEN_PROFILE}
        </button>
        <div className="character-panel-name">{character.name}</div>
        <div className="character-panel-badges">
          {character.nsfw && <span className="badge accent">{BADGE_NSFW}</span>}
          {character.tags.slice(0, SHOWN_TAGS).map((t, i) => (
            <span key={i} className="badge">
              {t}
            </span>
          ))}
          {extraTags > 0 && <span className="badge">{`+${extraTags}`}</span>}
        </div>
        {state === null ? (
          <div className="character-panel-loading" role="status" aria-label={PANEL_LOADING}>
            <i />
            <i />
            <i />
          </div>
        ) : state.failed ? (
          <div className="character-panel-text muted">{PANEL_FAILED}</div>
        ) : text ? (
          <div className="character-panel-text">{text}</div>
        ) : (
          <div className="character-panel-text muted">{PANEL_NO_DESCRIPTION}</div>
        )}
      </div>
    </aside>
  );
}
