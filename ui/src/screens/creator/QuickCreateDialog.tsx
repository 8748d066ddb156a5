import { Check, RefreshCw, Sparkles, Wand2, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { Id, PhotoAnalysis, QuickCharacterDraft } from '../../api/types';
import AgeField from '../../components/AgeField';
import CreatorFrame from '../../components/CreatorFrame';
import CreatorLoadingOverlay from '../../components/CreatorLoadingOverlay';
import CropDialog from '../../components/CropDialog';
import DraftBody from '../../components/DraftBody';
import GenderField from '../../components/GenderField';
import PhotoSlot, { type PhotoSlotHandle } from '../../components/PhotoSlot';
import { BLANK_ANALYSIS, isBlank, openingList, withClampedAge } from '../../lib/creator';
import * as T from '../../texts/creator';

export interface QuickCreateDialogProps {
  onClose: () => void;
  /** Closes the window, reads characters and chats again and opens the new character. */
  onCreated: (characterId: Id) => void;
}

type Busy = 'create' | 'refine' | 'save' | null;
type Running = 'analysis' | 'create' | 'refine' | null;

/** Quick creation: one page from a photo and a brief to a saved character. Keeps nothing. */
export default function QuickCreateDialog({ onClose, onCreated }: QuickCreateDialogProps) {
  const [cropSource, setCropSource] = useState<string | null>(null);
  const [photo, setPhoto] = useState<string | null>(null);
  const [analysis, setAnalysis] = useState<PhotoAnalysis | null>(null);
  const [analysing, setAnalysing] = useState(false);
  const [analysisError, setAnalysisError] = useState<string | null>(null);
  const [brief, setBrief] = useState('');
  const [nsfw, setNsfw] = useState(false);
  const [draft, setDraft] = useState<QuickCharacterDraft | null>(null);
  const [selected, setSelected] = useState(0);
  const [instruction, setInstruction] = useState('');
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  // Read only on closing: which creator request is in flight.
  const running = useRef<Running>(null);
  const slot = useRef<PhotoSlotHandle>(null);
  const draftSection = useRef<HTMLDivElement>(null);

  useEffect(
    () => () => {
      if (running.current !== null) CommandClient.cancelCreator().catch(() => {});
    },
    [],
  );

  const locked = busy !== null;
  const working = busy !== null || analysing;
  const canCreate = photo !== null && !isBlank(brief) && !analysing && busy === null;
  const openings = draft ? openingList(draft) : [];
  const canSave = draft !== null && photo !== null && !isBlank(draft.name) && !isBlank(openings[0]?.text ?? '');

  const analyse = async (image: string) => {
    setAnalysing(true);
    setAnalysisError(null);
    running.current = 'analysis';
    try {
      setAnalysis(withClampedAge(await CommandClient.analyzePhoto(image)));
    } catch (e) {
      if (!isCancellation(e)) {
        setAnalysisError(errorText(e));
        setAnalysis({ ...BLANK_ANALYSIS });
      }
    } finally {
      running.current = null;
      setAnalysing(false);
    }
  };

  const cropped = (url: string) => {
    setCropSource(null);
    setPhoto(url);
    setAnalysis(null);
    setAnalysisError(null);
    setError(null);
    void analyse(url);
  };

  const showDraft = (next: QuickCharacterDraft) => {
    setDraft(next);
    setSelected(0);
    setInstruction('');
    requestAnimationFrame(() =>
      requestAnimationFrame(() => draftSection.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' })),
    );
  };

  const runModel = async (kind: 'create' | 'refine') => {
    if (analysing || busy !== null) return;
    if (kind === 'create' && (photo === null || isBlank(brief))) return;
    if (kind === 'refine' && (draft === null || isBlank(instruction))) return;
    setBusy(kind);
    setError(null);
    running.current = kind;
    try {
      const sent = analysis ?? BLANK_ANALYSIS;
      const next =
        kind === 'create'
          ? await CommandClient.quickCreateCharacter(brief.trim(), nsfw, sent)
          : await CommandClient.quickRefineCharacter(brief.trim(), nsfw, sent, draft!, instruction.trim());
      showDraft(withClampedAge(next));
    } catch (e) {
      if (!isCancellation(e)) setError(errorText(e));
    } finally {
      running.current = null;
      setBusy(null);
    }
  };

  const save = async () => {
    if (draft === null || photo === null || busy !== null) return;
    if (isBlank(draft.name)) return setError(T.ERROR_NAME_REQUIRED);
    if (isBlank(openings[0]?.text ?? '')) return setError(T.ERROR_FIRST_MESSAGE_REQUIRED);
    setBusy('save');
    setError(null);
    try {
      const summary = await CommandClient.saveGeneratedCharacter({
        name: draft.name.trim(),
        age: draft.age,
        nsfw,
        gender: draft.gender,
        image: photo,
        description: draft.description,
        personality: draft.personality,
        scenario: draft.scenario,
        firstMes: openings[0].text,
        alternateGreetings: openings.slice(1).map((stage) => stage.text),
        tags: draft.tags,
      });
      onCreated(summary.id);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const cancel = async () => {
    try {
      await CommandClient.cancelCreator();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const close = async () => {
    if (busy === 'save') return;
    if (photo !== null || !isBlank(brief) || draft !== null) {
      const ok = await confirmDialog(T.QUICK_CONFIRM_CLOSE, {
        title: T.QUICK_CONFIRM_CLOSE_TITLE,
        kind: 'warning',
        okLabel: T.CONFIRM_CLOSE,
        cancelLabel: T.CONFIRM_CONTINUE,
      });
      if (!ok) return;
    }
    if (busy !== null || analysing || running.current !== null) {
      running.current = null;
      CommandClient.cancelCreator().catch(() => {});
    }
    onClose();
  };

  const edit = (patch: Partial<QuickCharacterDraft>) => setDraft((d) => (d ? { ...d, ...patch } : d));
  const editAnalysis = (patch: Partial<PhotoAnalysis>) => setAnalysis((a) => (a ? { ...a, ...patch } : a));
  const modelRunning = busy === 'create' || busy === 'refine';
  const spinnerOr = (kind: Busy, icon: ReactNode) => (busy === kind ? <span className="spinner small" /> : icon);

  const footer = draft ? (
    <>
      <button
        type="button"
        className="btn"
        disabled={working || photo === null || isBlank(brief)}
        onClick={() => void runModel('create')}
      >
        {spinnerOr('create', <RefreshCw size={14} />)}
        {T.QUICK_RECREATE}
      </button>
      {modelRunning && (
        <button type="button" className="btn ghost" onClick={() => void cancel()}>
          <X size={14} />
          {T.CANCEL}
        </button>
      )}
      <div className="creator-spacer" />
      <button type="button" className="btn primary" disabled={working || !canSave} onClick={() => void save()}>
        {spinnerOr('save', <Check size={14} />)}
        {T.QUICK_SAVE}
      </button>
    </>
  ) : (
    <>
      {busy === 'create' && (
        <button type="button" className="btn ghost" onClick={() => void cancel()}>
          <X size={14} />
          {T.CANCEL}
        </button>
      )}
      <div className="creator-spacer" />
      <button type="button" className="btn primary" disabled={!canCreate} onClick={() => void runModel('create')}>
        {spinnerOr('create', <Sparkles size={14} />)}
        {T.QUICK_CREATE}
      </button>
    </>
  );

  return (
    <>
      <CreatorFrame
        title={T.QUICK_TITLE}
        subtitle={T.QUICK_SUBTITLE}
        closeLabel={T.QUICK_CLOSE_LABEL}
        onClose={() => void close()}
        footer={footer}
        cover={modelRunning ? <CreatorLoadingOverlay onCancel={cancel} /> : undefined}
      >
        {error !== null && <div className="form-error">{error}</div>}
        <div className="creator-intro">
          <h2>{T.QUICK_HEADING}</h2>
          <p>{T.QUICK_HEADING_TEXT}</p>
        </div>

        <div className="creator-photo-row">
          <PhotoSlot ref={slot} photo={photo} onPicked={setCropSource} disabled={working} />
          <div className="creator-photo-side">
            {photo === null ? (
              <div>{T.QUICK_NO_PHOTO}</div>
            ) : (
              <>
                <button type="button" className="btn" disabled={working} onClick={() => slot.current?.pick()}>
                  {T.REPLACE_PHOTO}
                </button>
                {analysing ? (
                  <div className="creator-inline">
                    <span className="spinner small" />
                    <span>{T.QUICK_ANALYSING}</span>
                    <button type="button" className="link-btn" onClick={() => void cancel()}>
                      {T.CANCEL}
                    </button>
                  </div>
                ) : (
                  <>
                    {analysisError !== null && (
                      <div className="field-error">
                        {analysisError}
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
                              onChange={(e) => editAnalysis({ appearance: e.target.value })}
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
                              onChange={(e) => editAnalysis({ clothing: e.target.value })}
                            />
                          </div>
                          <AgeField
                            id="quick-analysis-age"
                            label={T.QUICK_ANALYSIS_AGE}
                            value={analysis.age}
                            disabled={locked}
                            onChange={(age) => editAnalysis({ age })}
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

        <div className="field">
          <label className="field-label" htmlFor="quick-brief">
            {T.QUICK_BRIEF_LABEL}
          </label>
          <textarea
            id="quick-brief"
            className="input"
            rows={5}
            placeholder={T.QUICK_BRIEF_PLACEHOLDER}
            value={brief}
            disabled={locked}
            onChange={(e) => setBrief(e.target.value)}
          />
          <div className="field-hint">{T.QUICK_BRIEF_HINT}</div>
        </div>
        <div className="creator-switch-row">
          <button
            type="button"
            role="switch"
            aria-checked={nsfw}
            aria-label={T.NSFW_LABEL}
            className="switch"
            disabled={locked}
            onClick={() => setNsfw((v) => !v)}
          />
          <div className="creator-switch-text">
            <strong>{T.NSFW_LABEL}</strong>
            <span className="caption">{T.NSFW_HINT}</span>
          </div>
        </div>

        {draft !== null && (
          <div className="creator-section" ref={draftSection} data-testid="quick-draft">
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
              <AgeField
                id="quick-age"
                label={T.FIELD_AGE}
                value={draft.age}
                disabled={locked}
                onChange={(age) => edit({ age })}
              />
              <GenderField label={T.FIELD_GENDER} value={draft.gender} disabled={locked} onChange={(gender) => edit({ gender })} />
            </div>
            <DraftBody
              idPrefix="quick"
              draft={draft}
              onDraft={(next) => setDraft((d) => (d ? next(d) : d))}
              selected={selected}
              onSelect={setSelected}
              disabled={locked}
            />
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
                  value={instruction}
                  disabled={working}
                  onChange={(e) => setInstruction(e.target.value)}
                />
                <div className="field-hint">{T.QUICK_REFINE_HINT}</div>
              </div>
              <button
                type="button"
                className="btn"
                disabled={working || isBlank(instruction)}
                onClick={() => void runModel('refine')}
              >
                {spinnerOr('refine', <Wand2 size={14} />)}
                {T.REFINE_BUTTON}
              </button>
            </div>
          </div>
        )}
      </CreatorFrame>
      {cropSource !== null && (
        <CropDialog src={cropSource} onCancel={() => setCropSource(null)} onDone={cropped} />
      )}
    </>
  );
}
