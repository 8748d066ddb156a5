import { Wand2 } from 'lucide-react';
import type { AiEditDraft } from '../../api/types';
import AgeField from '../../components/AgeField';
import DraftBody from '../../components/DraftBody';
import GenderField from '../../components/GenderField';
import * as T from '../../texts/creator';

export interface AiEditRefineProps {
  instruction: string;
  locked: boolean;
  canRefine: boolean;
  refining: boolean;
  onInstruction(text: string): void;
  onRefine(): void;
}

/** The instruction for the model and its button. */
export function AiEditRefine(p: AiEditRefineProps) {
  return (
    <div className="creator-refine">
      <div className="field">
        <label className="field-label" htmlFor="aiedit-instruction">
          {T.AIEDIT_REFINE_LABEL}
        </label>
        <textarea
          id="aiedit-instruction"
          className="input"
          rows={3}
          placeholder={T.REFINE_PLACEHOLDER}
          value={p.instruction}
          disabled={p.locked}
          onChange={(e) => p.onInstruction(e.target.value)}
        />
        <div className="field-hint">{T.AIEDIT_REFINE_HINT}</div>
      </div>
      <button type="button" className="btn" disabled={!p.canRefine} onClick={p.onRefine}>
        {p.refining ? <span className="spinner small" /> : <Wand2 size={14} />}
        {T.REFINE_BUTTON}
      </button>
    </div>
  );
}

export interface AiEditCardProps {
  draft: AiEditDraft;
  selected: number;
  locked: boolean;
  onEdit(change: (draft: AiEditDraft) => AiEditDraft): void;
  onSelect(index: number): void;
}

/** The proposed card: name, age and gender where the card has them, and its texts. */
export function AiEditCard({ draft, selected, locked, onEdit, onSelect }: AiEditCardProps) {
  const edit = (patch: Partial<AiEditDraft>) => onEdit((d) => ({ ...d, ...patch }));
  return (
    <section className="creator-section">
      <div className="creator-section-head">
        <div className="creator-section-title">{T.AIEDIT_CARD_TITLE}</div>
        <div className="caption">{T.AIEDIT_CARD_NOTE}</div>
      </div>
      <div className="creator-grid">
        <div className="field">
          <label className="field-label" htmlFor="aiedit-name">
            {T.FIELD_NAME}
          </label>
          <input id="aiedit-name" className="input" value={draft.name} disabled={locked} onChange={(e) => edit({ name: e.target.value })} />
        </div>
        {draft.age !== null && (
          <AgeField id="aiedit-age" label={T.FIELD_AGE} value={draft.age} disabled={locked} onChange={(age) => edit({ age })} />
        )}
        {draft.gender !== null && (
          <GenderField label={T.FIELD_GENDER} value={draft.gender} disabled={locked} onChange={(gender) => edit({ gender })} />
        )}
      </div>
      {(draft.age === null || draft.gender === null) && <div className="caption">{T.AIEDIT_NO_HEADER}</div>}
      <DraftBody idPrefix="aiedit" draft={draft} onDraft={onEdit} selected={selected} onSelect={onSelect} disabled={locked} />
    </section>
  );
}
