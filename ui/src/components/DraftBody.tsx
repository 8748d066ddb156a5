import OpeningEditor from './OpeningEditor';
import { openingList, withOpeningText, type HasOpenings } from '../lib/creator';
import * as T from '../texts/creator';

/** The generated card's texts that quick creation and the AI edit both show and edit. */
export interface CardTextsDraft extends HasOpenings {
  description: string;
  personality: string;
  scenario: string;
  tags: string[];
}

export interface DraftBodyProps<D extends CardTextsDraft> {
  /** Prefix of the fields' element ids, unique per screen. */
  idPrefix: string;
  draft: D;
  /** Replaces the draft (for the openings) through the screen's own state. */
  onDraft: (next: (d: D) => D) => void;
  selected: number;
  onSelect: (index: number) => void;
  disabled: boolean;
}

const TEXT_FIELDS = [
  ['description', T.FIELD_CARD_DESCRIPTION, 5],
  ['personality', T.FIELD_PERSONALITY, 4],
  ['scenario', T.FIELD_SCENARIO, 4],
] as const;

/** Description, personality and scenario, the opening editor and the tags of a generated card. */
export default function DraftBody<D extends CardTextsDraft>(props: DraftBodyProps<D>) {
  const { idPrefix, draft, onDraft, selected, onSelect, disabled } = props;
  const openings = openingList(draft);
  return (
    <>
      {TEXT_FIELDS.map(([key, label, rows]) => (
        <div className="field" key={key}>
          <label className="field-label" htmlFor={`${idPrefix}-${key}`}>
            {label}
          </label>
          <textarea
            id={`${idPrefix}-${key}`}
            className="input"
            rows={rows}
            value={draft[key]}
            disabled={disabled}
            onChange={(e) => {
              const text = e.target.value;
              onDraft((d) => ({ ...d, [key]: text }));
            }}
          />
        </div>
      ))}
      <OpeningEditor
        title={`${T.OPENINGS_TITLE}${openings.length}`}
        note={T.VARIANT_NOTE}
        hint={T.VARIANT_HINT}
        word={T.VARIANT_WORD}
        stages={openings}
        selected={Math.min(selected, openings.length - 1)}
        onSelect={onSelect}
        onChange={(i, text) => onDraft((d) => withOpeningText(d, i, text))}
        rows={6}
        disabled={disabled}
      />
      {draft.tags.length > 0 && (
        <div className="creator-chips">
          {draft.tags.map((tag, i) => (
            <span key={i} className="badge">
              {tag}
            </span>
          ))}
        </div>
      )}
    </>
  );
}
