import { RefreshCw, Sparkles } from 'lucide-react';
import type { WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';
import { Chip, spin, TextField, WizardIntro } from './WizardFields';

export interface WizardStoryStepProps {
  draft: WizardDraft;
  suggestingRelations: boolean;
  suggestingSituations: boolean;
  onSuggestRelations(): void;
  onSuggestSituations(): void;
  onEdit(patch: Partial<WizardDraft>): void;
}

/** Step 2: the relations and the situation the story starts in. */
export default function WizardStoryStep(p: WizardStoryStepProps) {
  const { draft, onEdit } = p;
  const male = draft.gender === 'male';
  return (
    <>
      <WizardIntro title={T.WIZARD_STEP2_TITLE} text={T.WIZARD_STEP2_TEXT} />
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_RELATIONS}</div>
          <button type="button" className="btn small" disabled={p.suggestingRelations} onClick={p.onSuggestRelations}>
            {spin(p.suggestingRelations, <RefreshCw size={13} />)}
            {T.WIZARD_SUGGEST}
          </button>
        </div>
        <div className="creator-grid">
          <TextField
            id="wizard-her"
            label={T.WIZARD_HER_LABEL(male)}
            value={draft.relationHer}
            onChange={(relationHer) => onEdit({ relationHer })}
            placeholder={T.WIZARD_HER_PLACEHOLDER(male)}
          />
          <TextField
            id="wizard-user"
            label={T.WIZARD_USER_LABEL(male)}
            value={draft.relationUser}
            onChange={(relationUser) => onEdit({ relationUser })}
            placeholder={T.WIZARD_USER_PLACEHOLDER}
          />
          <TextField
            id="wizard-marital"
            label={T.WIZARD_MARITAL}
            value={draft.maritalStatus}
            onChange={(maritalStatus) => onEdit({ maritalStatus })}
            placeholder={T.WIZARD_MARITAL_PLACEHOLDER(male)}
          />
        </div>
      </section>
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_SITUATION}</div>
          <button type="button" className="btn small" disabled={p.suggestingSituations} onClick={p.onSuggestSituations}>
            {spin(p.suggestingSituations, <Sparkles size={13} />)}
            {T.WIZARD_GENERATE_4}
          </button>
        </div>
        <div className="field">
          <span className="field-label">{T.WIZARD_DIRECTION}</span>
          <div className="creator-chips">
            {T.STORY_DIRECTIONS.map(([k, label]) => (
              <Chip key={k} label={label} on={draft.storyDirection === k} onClick={() => onEdit({ storyDirection: k })} />
            ))}
          </div>
        </div>
        {draft.situations.length > 0 && (
          <div className="field">
            <span className="field-label">{T.WIZARD_READY_OPTIONS}</span>
            <div className="creator-chips">
              {draft.situations.map((s, i) => (
                <Chip key={`s${i}`} label={s} on={s === draft.situation} onClick={() => onEdit({ situation: s })} />
              ))}
            </div>
          </div>
        )}
        <textarea
          className="input"
          rows={3}
          aria-label={T.WIZARD_SITUATION}
          placeholder={T.WIZARD_SITUATION_PLACEHOLDER}
          value={draft.situation}
          onChange={(e) => onEdit({ situation: e.target.value })}
        />
        <div className="field-hint">{T.WIZARD_SITUATION_HINT}</div>
      </section>
    </>
  );
}
