import { Wand2 } from 'lucide-react';
import type { PersonalityOption } from '../../api/types';
import type { WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';
import { Chip, spin, TextAreaField, TextField, WizardIntro } from './WizardFields';

export interface WizardVariantStepProps {
  draft: WizardDraft;
  selected: PersonalityOption | undefined;
  suggesting: boolean;
  onSuggest(): void;
  onSelect(index: number): void;
  onEditVariant(patch: Partial<PersonalityOption>): void;
  onEdit(patch: Partial<WizardDraft>): void;
}

/** Step 3: the character's direction, the personality variants and the chosen one's details. */
export default function WizardVariantStep(p: WizardVariantStepProps) {
  const { draft, selected } = p;
  return (
    <>
      <WizardIntro title={T.WIZARD_STEP3_TITLE} text={T.WIZARD_STEP3_TEXT} />
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_DIRECTION}</div>
          <button type="button" className="btn small" disabled={p.suggesting} onClick={p.onSuggest}>
            {spin(p.suggesting, <Wand2 size={13} />)}
            {draft.personalities.length > 0 ? T.WIZARD_MORE_4 : T.WIZARD_GENERATE_4}
          </button>
        </div>
        <div className="creator-chips">
          {T.CHARACTER_DIRECTIONS.map(([k, label]) => (
            <Chip key={k} label={label} on={draft.characterDirection === k} onClick={() => p.onEdit({ characterDirection: k })} />
          ))}
        </div>
      </section>
      {draft.personalities.length === 0 ? (
        <div className="creator-placeholder">
          <Wand2 size={28} />
          <div>{T.WIZARD_NO_VARIANTS}</div>
        </div>
      ) : (
        <div className="creator-variants">
          {draft.personalities.map((option, i) => (
            <button
              key={i}
              type="button"
              className={`creator-variant${i === draft.selectedPersonality ? ' selected' : ''}`}
              aria-pressed={i === draft.selectedPersonality}
              onClick={() => p.onSelect(i)}
            >
              <span className="creator-variant-title">{option.title}</span>
              <span className="creator-variant-text">{option.personality}</span>
              <span className="creator-variant-foot">{i === draft.selectedPersonality ? T.WIZARD_SELECTED : T.WIZARD_EXPAND}</span>
            </button>
          ))}
        </div>
      )}
      {selected && (
        <section className="creator-section">
          <div className="creator-section-title">{T.WIZARD_VARIANT_DETAILS}</div>
          <TextField id="wizard-variant-title" label={T.WIZARD_VARIANT_TITLE} value={selected.title} onChange={(title) => p.onEditVariant({ title })} />
          {T.WIZARD_VARIANT_FIELDS.map(([k, label, rows]) => (
            <TextAreaField
              key={`wizard-variant-${k}`}
              id={`wizard-variant-${k}`}
              label={label}
              value={selected[k as keyof PersonalityOption]}
              rows={rows}
              onChange={(v) => p.onEditVariant({ [k]: v })}
            />
          ))}
        </section>
      )}
    </>
  );
}
