import { RefreshCw, Sparkles } from 'lucide-react';
import type { FinalCharacter, PersonalityOption } from '../../api/types';
import OpeningEditor from '../../components/OpeningEditor';
import { openingList } from '../../lib/creator';
import type { WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';
import { spin, TextAreaField, WizardIntro } from './WizardFields';

export interface WizardFinalStepProps {
  draft: WizardDraft;
  selected: PersonalityOption | undefined;
  generating: boolean;
  selectedOpening: number;
  onGenerate(): void;
  onSelectOpening(index: number): void;
  onOpening(index: number, text: string): void;
  onEditFinal(patch: Partial<FinalCharacter>): void;
}

/** Step 4: the generated character, its openings and texts, or the button that generates it. */
export default function WizardFinalStep(p: WizardFinalStepProps) {
  const { draft, generating } = p;
  const final = draft.final;
  return (
    <>
      <WizardIntro title={T.WIZARD_STEP4_TITLE} text={T.WIZARD_STEP4_TEXT} />
      {final === null ? (
        <div className="creator-placeholder">
          {generating ? <span className="spinner" /> : <Sparkles size={28} />}
          <div>{generating ? T.WIZARD_FINAL_RUNNING : T.WIZARD_FINAL_READY}</div>
          <button type="button" className="btn primary" disabled={generating || !p.selected} onClick={p.onGenerate}>
            {T.WIZARD_GENERATE_OPENINGS}
          </button>
        </div>
      ) : (
        <>
          <div className="creator-summary">
            <strong>
              {draft.name}, {draft.age}
            </strong>
            {' · '}
            {draft.relationHer} · {draft.relationUser}
            {' · '}
            {p.selected?.title ?? ''}
          </div>
          <OpeningEditor
            title={T.WIZARD_OPENINGS_TITLE}
            note={T.WIZARD_STAGE_NOTE}
            hint={T.WIZARD_STAGE_HINT}
            word={T.STAGE_WORD}
            stages={openingList(final)}
            selected={p.selectedOpening}
            onSelect={p.onSelectOpening}
            onChange={p.onOpening}
            rows={7}
            fallbackText={final.firstMes}
          />
          <TextAreaField id="wizard-description" label={T.WIZARD_DESCRIPTION} value={final.description} rows={4} onChange={(description) => p.onEditFinal({ description })} />
          <TextAreaField id="wizard-scenario" label={T.WIZARD_SCENARIO} value={final.scenario} rows={5} onChange={(scenario) => p.onEditFinal({ scenario })} />
          <details className="creator-details">
            <summary>{T.WIZARD_CARD_PERSONALITY}</summary>
            <textarea
              className="input"
              rows={6}
              aria-label={T.WIZARD_CARD_PERSONALITY}
              value={final.personality}
              onChange={(e) => p.onEditFinal({ personality: e.target.value })}
            />
          </details>
          {final.tags.length > 0 && (
            <div className="creator-chips">
              {final.tags.map((tag, i) => (
                <span key={i} className="badge">
                  {tag}
                </span>
              ))}
            </div>
          )}
          <div>
            <button type="button" className="btn" disabled={generating} onClick={p.onGenerate}>
              {spin(generating, <RefreshCw size={14} />)}
              {T.WIZARD_REGENERATE}
            </button>
          </div>
        </>
      )}
    </>
  );
}
