import { Image as ImageIcon } from 'lucide-react';
import { useMemo } from 'react';
import type { CharacterDetail } from '../../api/types';
import Avatar from '../../components/Avatar';
import { ruPlural } from '../../lib/plural';
import * as T from '../../texts/character';

export interface CharacterHeroProps {
  detail: CharacterDetail;
  shownName: string;
  /** Null: not editing; else the edited name. */
  editName: string | null;
  editError: string | null;
  /** The target language's name when the card has a translation into it, else null. */
  translationName: string | null;
  togglingNsfw: boolean;
  onName: (name: string) => void;
  onReplaceImage: () => void;
  onToggleNsfw: () => void;
}

/** The picture and the facts beside it: name (a field while editing), tags, counts, the NSFW switch. */
export default function CharacterHero(props: CharacterHeroProps) {
  const { detail } = props;
  const card = detail.card;
  return (
    <section className="character-hero">
      <div className="character-picture">
        {detail.avatar ? (
          <img src={detail.avatar} alt="" draggable={false} />
        ) : (
          <Avatar name={card.name} size={148} height={198} radius={14} />
        )}
        <button
          type="button"
          className="character-replace"
          title={T.REPLACE_PHOTO_TITLE}
          onClick={props.onReplaceImage}
        >
          <ImageIcon size={13} />
          {T.REPLACE_PHOTO}
        </button>
      </div>
      <div className="character-facts">
        {props.editName !== null ? (
          <input
            className="input character-name-input"
            autoFocus
            spellCheck={false}
            value={props.editName}
            onChange={(event) => props.onName(event.currentTarget.value)}
          />
        ) : (
          <h2 className="character-name">{props.shownName}</h2>
        )}
        {props.editError && (
          <div className="character-edit-error" role="alert">
            {props.editError}
          </div>
        )}
        <FactsLine detail={detail} />
        {card.tags.length > 0 && (
          <div className="character-tags">
            {card.tags.map((tag, i) => (
              <span className="chip" key={i}>
                {tag}
              </span>
            ))}
          </div>
        )}
        <div className="character-counts">
          <span>
            {detail.greetingCount} {ruPlural(detail.greetingCount, ...T.GREETING_FORMS)}
          </span>
          <span>
            {card.lore.length} {ruPlural(card.lore.length, ...T.LORE_ENTRY_FORMS)} {T.LORE_SUFFIX}
          </span>
          {props.translationName !== null && (
            <span className="character-translated">
              {T.TRANSLATION_PREFIX}
              {props.translationName}
            </span>
          )}
        </div>
        <label className="character-nsfw" title={T.NSFW_SWITCH_TITLE}>
          <button
            type="button"
            role="switch"
            aria-checked={detail.nsfw}
            className={`switch${detail.nsfw ? ' on' : ''}`}
            disabled={props.togglingNsfw}
            title={T.NSFW_SWITCH_TITLE}
            onClick={props.onToggleNsfw}
          />
          <span className="character-nsfw-label">{T.NSFW_LABEL}</span>
          <span className="character-nsfw-hint">{T.NSFW_HINT}</span>
        </label>
      </div>
    </section>
  );
}

function FactsLine({ detail }: { detail: CharacterDetail }) {
  const card = detail.card;
  const facts = useMemo(() => {
    const list: string[] = [];
    if (card.nickname !== '' && card.nickname !== card.name) list.push(T.NICKNAME + card.nickname);
    if (card.creator !== '') list.push(T.AUTHOR + card.creator);
    if (card.characterVersion !== '') list.push(T.VERSION + card.characterVersion);
    list.push(detail.specVersion);
    return list;
  }, [card.nickname, card.name, card.creator, card.characterVersion, detail.specVersion]);
  return (
    <div className="character-fact-line">
      {facts.map((fact, i) => (
        <span key={i}>{fact}</span>
      ))}
    </div>
  );
}
