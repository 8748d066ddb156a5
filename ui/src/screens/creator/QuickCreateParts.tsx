import { Check, RefreshCw, Sparkles, Wand2, X } from 'lucide-react';
import { useRef, type ReactNode, type Ref } from 'react';
import type { PhotoAnalysis, QuickCharacterDraft } from '../../api/types';
import AgeField from '../../components/AgeField';
import DraftBody from '../../components/DraftBody';
import GenderField from '../../components/GenderField';
import PhotoSlot, { type PhotoSlotHandle } from '../../components/PhotoSlot';
import * as T from '../../texts/creator';
import type { QuickBusy } from './quickCreateState';

const spinnerOr = (on: boolean, icon: ReactNode) => (on ? <span className="spinner small" /> : icon);

export interface QuickPhotoProps {
  photo: string | null;
  analysis: PhotoAnalysis | null;
  analysing: boolean;
  analysisError: string | null;
  /** A request runs: the analysis fields are locked. */
  locked: boolean;
  /** Anything runs, the analysis included: the photo cannot change. */
  working: boolean;
  onPicked(source: string): void;
  onCancel(): void;
  onAnalysis(patch: Partial<PhotoAnalysis>): void;
}

/** The photo, its analysis (folded, editable) and the note that the photo is needed. */
export function QuickPhoto(p: QuickPhotoProps) {
  const slot = useRef<PhotoSlotHandle>(null);
  const { analysis, locked } = p;
  return (
    <div className="creator-photo-row">
      <PhotoSlot ref={slot} photo={p.photo} onPicked={p.onPicked} disabled={p.working} />
      <div className="creator-photo-side">
        {p.photo === null ? (
          <div>{T.QUICK_NO_PHOTO}</div>
        ) : (
          <>
            <button type="button" className="btn" disabled={p.working} onClick={() => slot.current?.pick()}>
              {T.REPLACE_PHOTO}
            </button>
            {p.analysing ? (
              <div className="creator-inline">
                <span className="spinner small" />
                <span>{T.QUICK_ANALYSING}</span>
                <button type="button" className="link-btn" onClick={p.onCancel}>
                  {T.CANCEL}
                </button>
              </div>
            ) : (
              <>
                {p.analysisError !== null && (
                  <div className="field-error">
                    {p.analysisError}
                    {T.QUICK_ANALYSIS_ERROR_SUFFIX}
                  </div>
                )}
                {analysis !== null && (
                  <details className="creator-details">
                    <summary>{T.QUICK_ANALYSIS_SECTION}</summary>
                    <div className="creator-details-body">
                      <div className="field">
                        <label className="field-label" htmlFor="quick-appearance">
                          {T.QUICK_APPEARANCE}
                        </label>
                        <textarea
                          id="quick-appearance"
                          className="input"
                          rows={3}
                          placeholder={T.QUICK_APPEARANCE_PLACEHOLDER}
                          value={analysis.appearance}
                          disabled={locked}
                          onChange={(e) => p.onAnalysis({ appearance: e.target.value })}
                        />
                      </div>
                      <div className="field">
                        <label className="field-label" htmlFor="quick-clothing">
                          {T.QUICK_CLOTHING}
                        </label>
                        <textarea
                          id="quick-clothing"
                          className="input"
                          rows={2}
                          placeholder={T.QUICK_CLOTHING_PLACEHOLDER}
                          value={analysis.clothing}
                          disabled={locked}
                          onChange={(e) => p.onAnalysis({ clothing: e.target.value })}
                        />
                      </div>
                      <AgeField
                        id="quick-analysis-age"
                        label={T.QUICK_ANALYSIS_AGE}
                        value={analysis.age}
                        disabled={locked}
                        onChange={(age) => p.onAnalysis({ age })}
                      />
                      <div className="field-hint">{T.QUICK_ANALYSIS_HINT}</div>
                    </div>
                  </details>
                )}
              </>
            )}
          </>
        )}
        <div className="caption">{T.QUICK_PHOTO_REQUIRED}</div>
      </div>
    </div>
  );
}

export interface QuickDraftProps {
  draft: QuickCharacterDraft;
  selected: number;
  instruction: string;
  locked: boolean;
  working: boolean;
  canRefine: boolean;
  refining: boolean;
  sectionRef: Ref<HTMLDivElement>;
  onEdit(change: (draft: QuickCharacterDraft) => QuickCharacterDraft): void;
  onSelect(index: number): void;
  onInstruction(text: string): void;
  onRefine(): void;
}

/** The generated draft: name, age, gender, the card's texts, and the refine request. */
export function QuickDraft(p: QuickDraftProps) {
  const { draft, locked } = p;
  const edit = (patch: Partial<QuickCharacterDraft>) => p.onEdit((d) => ({ ...d, ...patch }));
  return (
    <div className="creator-section" ref={p.sectionRef} data-testid="quick-draft">
      <div className="creator-section-head">
        <div className="creator-section-title">{T.QUICK_DRAFT_TITLE}</div>
        <div className="caption">{T.QUICK_DRAFT_NOTE}</div>
      </div>
      <div className="creator-grid">
        <div className="field">
          <label className="field-label" htmlFor="quick-name">
            {T.FIELD_NAME}
          </label>
          <input
            id="quick-name"
            className="input"
            value={draft.name}
            disabled={locked}
            onChange={(e) => edit({ name: e.target.value })}
          />
        </div>
        <AgeField id="quick-age" label={T.FIELD_AGE} value={draft.age} disabled={locked} onChange={(age) => edit({ age })} />
        <GenderField label={T.FIELD_GENDER} value={draft.gender} disabled={locked} onChange={(gender) => edit({ gender })} />
      </div>
      <DraftBody idPrefix="quick" draft={draft} onDraft={p.onEdit} selected={p.selected} onSelect={p.onSelect} disabled={locked} />
      <div className="creator-refine">
        <div className="field">
          <label className="field-label" htmlFor="quick-instruction">
            {T.QUICK_REFINE_LABEL}
          </label>
          <textarea
            id="quick-instruction"
            className="input"
            rows={2}
            placeholder={T.REFINE_PLACEHOLDER}
            value={p.instruction}
            disabled={p.working}
            onChange={(e) => p.onInstruction(e.target.value)}
          />
          <div className="field-hint">{T.QUICK_REFINE_HINT}</div>
        </div>
        <button type="button" className="btn" disabled={!p.canRefine} onClick={p.onRefine}>
          {spinnerOr(p.refining, <Wand2 size={14} />)}
          {T.REFINE_BUTTON}
        </button>
      </div>
    </div>
  );
}

export interface QuickFooterProps {
  hasDraft: boolean;
  busy: QuickBusy;
  canCreate: boolean;
  canSave: boolean;
  working: boolean;
  onCreate(): void;
  onCancel(): void;
  onSave(): void;
}

/** Before a draft: cancel while creating and "Создать"; with one: recreate, cancel, save. */
export function QuickFooter(p: QuickFooterProps) {
  const cancelButton = (
    <button type="button" className="btn ghost" onClick={p.onCancel}>
      <X size={14} />
      {T.CANCEL}
    </button>
  );
  if (!p.hasDraft)
    return (
      <>
        {p.busy === 'create' && cancelButton}
        <div className="creator-spacer" />
        <button type="button" className="btn primary" disabled={!p.canCreate} onClick={p.onCreate}>
          {spinnerOr(p.busy === 'create', <Sparkles size={14} />)}
          {T.QUICK_CREATE}
        </button>
      </>
    );
  return (
    <>
      <button type="button" className="btn" disabled={!p.canCreate} onClick={p.onCreate}>
        {spinnerOr(p.busy === 'create', <RefreshCw size={14} />)}
        {T.QUICK_RECREATE}
      </button>
      {(p.busy === 'create' || p.busy === 'refine') && cancelButton}
      <div className="creator-spacer" />
      <button type="button" className="btn primary" disabled={p.working || !p.canSave} onClick={p.onSave}>
        {spinnerOr(p.busy === 'save', <Check size={14} />)}
        {T.QUICK_SAVE}
      </button>
    </>
  );
}
