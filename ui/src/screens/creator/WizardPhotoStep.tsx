import { useRef } from 'react';
import type { PhotoAnalysis } from '../../api/types';
import GenderField from '../../components/GenderField';
import PhotoSlot, { type PhotoSlotHandle } from '../../components/PhotoSlot';
import { AGE_MAX, clampAge } from '../../lib/creator';
import type { Gender, WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';
import { TextAreaField, TextField, WizardIntro } from './WizardFields';

export interface WizardPhotoStepProps {
  draft: WizardDraft;
  analysing: boolean;
  analysisError: string | null;
  analysisEditing: boolean;
  onPicked(source: string): void;
  onCancel(): void;
  onToggleAnalysisEdit(): void;
  onAnalysis(patch: Partial<PhotoAnalysis>): void;
  onEdit(patch: Partial<WizardDraft>): void;
  onGender(gender: Gender): void;
}

function Analysis(p: WizardPhotoStepProps & { analysis: PhotoAnalysis }) {
  const { analysis } = p;
  return (
    <div className="creator-analysis">
      <div className="creator-analysis-head">
        <span>{T.WIZARD_ANALYSIS_TITLE}</span>
        <button type="button" className="link-btn" onClick={p.onToggleAnalysisEdit}>
          {p.analysisEditing ? T.WIZARD_ANALYSIS_DONE : T.WIZARD_ANALYSIS_EDIT}
        </button>
      </div>
      {p.analysisError !== null && (
        <div className="field-error">
          {p.analysisError}
          {T.WIZARD_ANALYSIS_ERROR_SUFFIX}
        </div>
      )}
      {p.analysisEditing ? (
        <>
          <textarea
            className="input"
            rows={3}
            aria-label={T.WIZARD_APPEARANCE_PLACEHOLDER}
            placeholder={T.WIZARD_APPEARANCE_PLACEHOLDER}
            value={analysis.appearance}
            onChange={(e) => p.onAnalysis({ appearance: e.target.value })}
          />
          <textarea
            className="input"
            rows={2}
            aria-label={T.WIZARD_CLOTHING_PLACEHOLDER}
            placeholder={T.WIZARD_CLOTHING_PLACEHOLDER}
            value={analysis.clothing}
            onChange={(e) => p.onAnalysis({ clothing: e.target.value })}
          />
        </>
      ) : (
        <>
          <div>{analysis.appearance || T.WIZARD_NO_APPEARANCE}</div>
          <div>{analysis.clothing || T.WIZARD_NO_CLOTHING}</div>
        </>
      )}
    </div>
  );
}

/** Step 1: the photo and its analysis, name, gender, age, NSFW and the brief. */
export default function WizardPhotoStep(p: WizardPhotoStepProps) {
  const slot = useRef<PhotoSlotHandle>(null);
  const { draft, onEdit } = p;
  return (
    <>
      <WizardIntro title={T.WIZARD_STEP1_TITLE} text={T.WIZARD_STEP1_TEXT} />
      <div className="creator-photo-row">
        <PhotoSlot ref={slot} photo={draft.image} onPicked={p.onPicked} />
        <div className="creator-photo-side">
          {draft.image === null ? (
            <div>{T.WIZARD_NO_PHOTO}</div>
          ) : (
            <>
              <button type="button" className="btn" onClick={() => slot.current?.pick()}>
                {T.REPLACE_PHOTO}
              </button>
              {p.analysing ? (
                <div className="creator-inline">
                  <span className="spinner small" />
                  <span>{T.WIZARD_ANALYSING}</span>
                  <button type="button" className="link-btn" onClick={p.onCancel}>
                    {T.CANCEL}
                  </button>
                </div>
              ) : (
                draft.analysis !== null && <Analysis {...p} analysis={draft.analysis} />
              )}
            </>
          )}
        </div>
      </div>
      <div className="creator-grid">
        <TextField id="wizard-name" label={T.WIZARD_NAME} value={draft.name} onChange={(name) => onEdit({ name })} placeholder={T.WIZARD_NAME_PLACEHOLDER} />
        <GenderField label={T.WIZARD_GENDER} value={draft.gender} onChange={p.onGender} />
      </div>
      <div className="field">
        <label className="field-label" htmlFor="wizard-age">
          {T.WIZARD_AGE}
          {draft.age}
        </label>
        <input
          id="wizard-age"
          type="range"
          min={0}
          max={AGE_MAX}
          step={1}
          value={draft.age}
          onChange={(e) => onEdit({ age: clampAge(Number(e.target.value), draft.age) })}
        />
        <div className="field-hint">{T.WIZARD_AGE_HINT}</div>
      </div>
      <div className="creator-switch-row">
        <button
          type="button"
          role="switch"
          aria-checked={draft.nsfw}
          aria-label={T.NSFW_LABEL}
          className="switch"
          onClick={() => onEdit({ nsfw: !draft.nsfw })}
        />
        <div className="creator-switch-text">
          <strong>{T.NSFW_LABEL}</strong>
          <span className="caption">{T.NSFW_HINT}</span>
        </div>
      </div>
      <TextAreaField
        id="wizard-brief"
        label={T.WIZARD_BRIEF}
        value={draft.brief}
        rows={3}
        onChange={(brief) => onEdit({ brief })}
        placeholder={T.WIZARD_BRIEF_PLACEHOLDER}
        hint={T.WIZARD_BRIEF_HINT}
      />
    </>
  );
}
