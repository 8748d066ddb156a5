import { ArrowLeft, ArrowRight, Check, RefreshCw, RotateCcw, Sparkles, Wand2, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { CreatorContext, FinalCharacter, Id, PersonalityOption, PhotoAnalysis } from '../../api/types';
import CreatorFrame from '../../components/CreatorFrame';
import CropDialog from '../../components/CropDialog';
import GenderField from '../../components/GenderField';
import OpeningEditor from '../../components/OpeningEditor';
import PhotoSlot, { type PhotoSlotHandle } from '../../components/PhotoSlot';
import { AGE_MAX, BLANK_ANALYSIS, clampAge, isBlank, openingList, withClampedAge, withOpeningText } from '../../lib/creator';
import { freshDraft, normalizeFinal, restoreDraft, type Gender, type WizardDraft } from '../../lib/creatorDraft';
import { CREATOR_DRAFT_KEY, readStorage, removeStorage, tryWriteStorage } from '../../state/storage';
import * as T from '../../texts/creator';

export interface CreatorWizardProps {
  onClose: () => void;
  /** Closes the window, reads characters and chats again and opens the new character. */
  onCreated: (characterId: Id) => void;
}

/** Quiet time after the last change before the draft is written. */
export const DRAFT_WRITE_DELAY_MS = 250;

type Request = 'relations' | 'situations' | 'personalities' | 'final';

const DIRECTION_KEYS = {
  story: T.STORY_DIRECTIONS.map(([key]) => key),
  character: T.CHARACTER_DIRECTIONS.map(([key]) => key),
};

/** Writes the draft; when it does not fit (the photo beyond the quota) once more without the photo. */
function writeDraft(draft: WizardDraft): void {
  if (tryWriteStorage(CREATOR_DRAFT_KEY, JSON.stringify(draft))) return;
  tryWriteStorage(CREATOR_DRAFT_KEY, JSON.stringify({ ...draft, image: null }));
}

function contextOf(d: WizardDraft, situation = d.situation): CreatorContext {
  return {
    name: d.name,
    age: d.age,
    nsfw: d.nsfw,
    gender: d.gender,
    brief: d.brief,
    appearance: d.analysis?.appearance ?? '',
    clothing: d.analysis?.clothing ?? '',
    relationHer: d.relationHer,
    relationUser: d.relationUser,
    maritalStatus: d.maritalStatus,
    situation,
    storyDirection: d.storyDirection,
    characterDirection: d.characterDirection,
  };
}

/** The items whose change makes a generated final character stale. */
const contextKey = (d: WizardDraft) =>
  JSON.stringify([
    d.name,
    d.age,
    d.analysis?.appearance,
    d.analysis?.clothing,
    d.brief,
    d.gender,
    d.relationHer,
    d.relationUser,
    d.maritalStatus,
    d.situation,
    d.storyDirection,
    d.characterDirection,
    d.nsfw,
  ]);

/** The four-step creator with a draft kept in local storage. */
export default function CreatorWizard({ onClose, onCreated }: CreatorWizardProps) {
  const [draft, setDraft] = useState<WizardDraft>(() =>
    restoreDraft(readStorage(CREATOR_DRAFT_KEY), DIRECTION_KEYS),
  );
  const [cropSource, setCropSource] = useState<string | null>(null);
  const [analysing, setAnalysing] = useState(false);
  const [analysisError, setAnalysisError] = useState<string | null>(null);
  const [analysisEditing, setAnalysisEditing] = useState(false);
  const [selectedOpening, setSelectedOpening] = useState(0);
  // Several kinds can run at once on step 2; each button follows its own kind.
  const [running, setRunning] = useState<Request[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const slot = useRef<PhotoSlotHandle>(null);
  const writeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const analysisRun = useRef(0);
  const busyRef = useRef(false);
  busyRef.current = running.length > 0 || analysing;

  const cancelWrite = () => {
    if (writeTimer.current !== null) clearTimeout(writeTimer.current);
    writeTimer.current = null;
  };

  // The draft is written 250 ms after the last change, from the first display on.
  useEffect(() => {
    cancelWrite();
    writeTimer.current = setTimeout(() => {
      writeTimer.current = null;
      writeDraft(draft);
    }, DRAFT_WRITE_DELAY_MS);
    return cancelWrite;
  }, [draft]);

  // Any change of what the final character was generated from drops it.
  const key = contextKey(draft);
  const lastKey = useRef(key);
  useEffect(() => {
    if (lastKey.current === key) return;
    lastKey.current = key;
    setDraft((d) => (d.final === null ? d : { ...d, final: null }));
    setSelectedOpening(0);
  }, [key]);

  const update = (patch: Partial<WizardDraft>) => setDraft((d) => ({ ...d, ...patch }));
  const anyRunning = running.length > 0;
  const isRunning = (kind: Request) => running.includes(kind);
  const male = draft.gender === 'male';
  const selected = draft.selectedPersonality !== null ? draft.personalities[draft.selectedPersonality] : undefined;

  const stepComplete = useMemo(() => {
    if (draft.step === 1) return draft.image !== null && !analysing && !isBlank(draft.name) && draft.age >= 0 && draft.age <= 100;
    if (draft.step === 2)
      return ![draft.relationHer, draft.relationUser, draft.maritalStatus, draft.situation].some(isBlank);
    if (draft.step === 3) return draft.selectedPersonality !== null && draft.personalities.length > 0;
    return true;
  }, [draft, analysing]);

  const analyse = async (image: string) => {
    const run = ++analysisRun.current;
    setAnalysing(true);
    setAnalysisError(null);
    try {
      const answer = await CommandClient.analyzePhoto(image);
      if (run !== analysisRun.current) return;
      update({ analysis: withClampedAge(answer), age: clampAge(answer.age) });
    } catch (e) {
      if (run !== analysisRun.current || isCancellation(e)) return;
      setAnalysisError(errorText(e));
      update({ analysis: { ...BLANK_ANALYSIS }, age: 25 });
      setAnalysisEditing(true);
    } finally {
      if (run === analysisRun.current) setAnalysing(false);
    }
  };

  const cropped = (url: string) => {
    setCropSource(null);
    update({ image: url, analysis: null });
    setAnalysisError(null);
    setAnalysisEditing(false);
    void analyse(url);
  };

  const request = async <R,>(kind: Request, call: () => Promise<R>, done: (answer: R) => void) => {
    setRunning((r) => [...r, kind]);
    setError(null);
    try {
      done(await call());
    } catch (e) {
      if (!isCancellation(e)) setError(errorText(e));
    } finally {
      setRunning((r) => r.filter((k) => k !== kind));
    }
  };

  const suggestRelations = () =>
    request('relations', () => CommandClient.suggestRelations(contextOf(draft)), (a) =>
      update({ relationHer: a.her, relationUser: a.user, maritalStatus: a.marital }),
    );
  const suggestSituations = () =>
    request('situations', () => CommandClient.suggestSituations(contextOf(draft, '')), (a) =>
      update({ situations: a.situations, situation: a.situations[0] ?? '' }),
    );
  const suggestPersonalities = () =>
    request('personalities', () => CommandClient.suggestPersonalities(contextOf(draft)), (a) => {
      update({ personalities: a.options, selectedPersonality: a.options.length > 0 ? 0 : null, final: null });
      setSelectedOpening(0);
    });
  const generateFinal = () => {
    if (!selected) return;
    void request('final', () => CommandClient.generateFinalCharacter(contextOf(draft), selected), (a) => {
      update({ final: normalizeFinal(a) });
      setSelectedOpening(0);
    });
  };

  const setGender = (gender: Gender) => {
    if (gender === draft.gender) return;
    update({ gender, relationHer: '', relationUser: '', maritalStatus: '', final: null });
  };
  const editAnalysis = (patch: Partial<PhotoAnalysis>) =>
    setDraft((d) => (d.analysis ? { ...d, analysis: { ...d.analysis, ...patch } } : d));
  const selectVariant = (index: number) => {
    update({ selectedPersonality: index, final: null });
    setSelectedOpening(0);
  };
  const editVariant = (patch: Partial<PersonalityOption>) => {
    setDraft((d) =>
      d.selectedPersonality === null
        ? d
        : {
            ...d,
            personalities: d.personalities.map((p, i) => (i === d.selectedPersonality ? { ...p, ...patch } : p)),
            final: null,
          },
    );
    setSelectedOpening(0);
  };
  const editFinal = (patch: Partial<FinalCharacter>) => setDraft((d) => (d.final ? { ...d, final: { ...d.final, ...patch } } : d));

  const cancel = async () => {
    try {
      await CommandClient.cancelCreator();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const save = async () => {
    const final = draft.final;
    if (final === null || draft.image === null || saving) return;
    setSaving(true);
    setError(null);
    const stages = openingList(final);
    try {
      const summary = await CommandClient.saveGeneratedCharacter({
        name: draft.name.trim(),
        age: draft.age,
        nsfw: draft.nsfw,
        gender: draft.gender,
        image: draft.image,
        description: final.description,
        personality: final.personality,
        scenario: final.scenario,
        firstMes: stages[0]?.text ?? final.firstMes,
        alternateGreetings: stages.slice(1).map((s) => s.text),
        tags: final.tags,
      });
      // The pending write goes first, so the saved character's draft never comes back.
      cancelWrite();
      removeStorage(CREATOR_DRAFT_KEY);
      onCreated(summary.id);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const startOver = async () => {
    const ok = await confirmDialog(T.WIZARD_CONFIRM_RESTART, {
      title: T.WIZARD_CONFIRM_RESTART_TITLE,
      kind: 'warning',
      okLabel: T.WIZARD_CONFIRM_RESTART_OK,
      cancelLabel: T.WIZARD_CONFIRM_RESTART_CANCEL,
    });
    if (!ok) return;
    cancelWrite();
    removeStorage(CREATOR_DRAFT_KEY);
    analysisRun.current++;
    const fresh = freshDraft();
    lastKey.current = contextKey(fresh);
    setDraft(fresh);
    setAnalysisError(null);
    setAnalysisEditing(false);
    setSelectedOpening(0);
    setError(null);
  };

  const close = async () => {
    if (saving) return;
    if (draft.step > 1 || draft.image !== null) {
      const ok = await confirmDialog(T.WIZARD_CONFIRM_CLOSE, {
        title: T.WIZARD_CONFIRM_CLOSE_TITLE,
        kind: 'warning',
        okLabel: T.CONFIRM_CLOSE,
        cancelLabel: T.CONFIRM_CONTINUE,
      });
      if (!ok) return;
    }
    if (busyRef.current) CommandClient.cancelCreator().catch(() => {});
    onClose();
  };

  const spin = (on: boolean, icon: ReactNode) => (on ? <span className="spinner small" /> : icon);
  const chip = (label: string, on: boolean, onClick: () => void, key: string) => (
    <button key={key} type="button" className={`creator-chip${on ? ' selected' : ''}`} aria-pressed={on} onClick={onClick}>
      {label}
    </button>
  );
  // Keyed by the field's id: the variant editor draws them from a list.
  const textArea = (id: string, label: string, value: string, rows: number, onChange: (v: string) => void, placeholder?: string, hint?: string) => (
    <div className="field" key={id}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <textarea id={id} className="input" rows={rows} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      {hint && <div className="field-hint">{hint}</div>}
    </div>
  );
  const textInput = (id: string, label: string, value: string, onChange: (v: string) => void, placeholder?: string) => (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} className="input" value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </div>
  );

  const progress = (
    <ol className="creator-progress" aria-label={T.WIZARD_TITLE}>
      {T.WIZARD_STEPS.map((label, i) => {
        const n = i + 1;
        const state = n === draft.step ? 'active' : n < draft.step ? 'done' : '';
        return (
          <li key={label} className={`creator-progress-item ${state}`} aria-current={n === draft.step ? 'step' : undefined}>
            <span className="creator-progress-dot">{n < draft.step ? <Check size={11} /> : n}</span>
            {label}
          </li>
        );
      })}
    </ol>
  );

  const step1 = (
    <>
      <div className="creator-intro">
        <h2>{T.WIZARD_STEP1_TITLE}</h2>
        <p>{T.WIZARD_STEP1_TEXT}</p>
      </div>
      <div className="creator-photo-row">
        <PhotoSlot ref={slot} photo={draft.image} onPicked={setCropSource} />
        <div className="creator-photo-side">
          {draft.image === null ? (
            <div>{T.WIZARD_NO_PHOTO}</div>
          ) : (
            <>
              <button type="button" className="btn" onClick={() => slot.current?.pick()}>
                {T.REPLACE_PHOTO}
              </button>
              {analysing ? (
                <div className="creator-inline">
                  <span className="spinner small" />
                  <span>{T.WIZARD_ANALYSING}</span>
                  <button type="button" className="link-btn" onClick={() => void cancel()}>
                    {T.CANCEL}
                  </button>
                </div>
              ) : (
                draft.analysis !== null && (
                  <div className="creator-analysis">
                    <div className="creator-analysis-head">
                      <span>{T.WIZARD_ANALYSIS_TITLE}</span>
                      <button type="button" className="link-btn" onClick={() => setAnalysisEditing((v) => !v)}>
                        {analysisEditing ? T.WIZARD_ANALYSIS_DONE : T.WIZARD_ANALYSIS_EDIT}
                      </button>
                    </div>
                    {analysisError !== null && (
                      <div className="field-error">
                        {analysisError}
                        {T.WIZARD_ANALYSIS_ERROR_SUFFIX}
                      </div>
                    )}
                    {analysisEditing ? (
                      <>
                        <textarea
                          className="input"
                          rows={3}
                          aria-label={T.WIZARD_APPEARANCE_PLACEHOLDER}
                          placeholder={T.WIZARD_APPEARANCE_PLACEHOLDER}
                          value={draft.analysis.appearance}
                          onChange={(e) => editAnalysis({ appearance: e.target.value })}
                        />
                        <textarea
                          className="input"
                          rows={2}
                          aria-label={T.WIZARD_CLOTHING_PLACEHOLDER}
                          placeholder={T.WIZARD_CLOTHING_PLACEHOLDER}
                          value={draft.analysis.clothing}
                          onChange={(e) => editAnalysis({ clothing: e.target.value })}
                        />
                      </>
                    ) : (
                      <>
                        <div>{draft.analysis.appearance || T.WIZARD_NO_APPEARANCE}</div>
                        <div>{draft.analysis.clothing || T.WIZARD_NO_CLOTHING}</div>
                      </>
                    )}
                  </div>
                )
              )}
            </>
          )}
        </div>
      </div>
      <div className="creator-grid">
        {textInput('wizard-name', T.WIZARD_NAME, draft.name, (name) => update({ name }), T.WIZARD_NAME_PLACEHOLDER)}
        <GenderField label={T.WIZARD_GENDER} value={draft.gender} onChange={setGender} />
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
          onChange={(e) => update({ age: clampAge(Number(e.target.value), draft.age) })}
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
          onClick={() => update({ nsfw: !draft.nsfw })}
        />
        <div className="creator-switch-text">
          <strong>{T.NSFW_LABEL}</strong>
          <span className="caption">{T.NSFW_HINT}</span>
        </div>
      </div>
      {textArea('wizard-brief', T.WIZARD_BRIEF, draft.brief, 3, (brief) => update({ brief }), T.WIZARD_BRIEF_PLACEHOLDER, T.WIZARD_BRIEF_HINT)}
    </>
  );

  const step2 = (
    <>
      <div className="creator-intro">
        <h2>{T.WIZARD_STEP2_TITLE}</h2>
        <p>{T.WIZARD_STEP2_TEXT}</p>
      </div>
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_RELATIONS}</div>
          <button type="button" className="btn small" disabled={isRunning('relations')} onClick={() => void suggestRelations()}>
            {spin(isRunning('relations'), <RefreshCw size={13} />)}
            {T.WIZARD_SUGGEST}
          </button>
        </div>
        <div className="creator-grid">
          {textInput('wizard-her', T.WIZARD_HER_LABEL(male), draft.relationHer, (relationHer) => update({ relationHer }), T.WIZARD_HER_PLACEHOLDER(male))}
          {textInput('wizard-user', T.WIZARD_USER_LABEL(male), draft.relationUser, (relationUser) => update({ relationUser }), T.WIZARD_USER_PLACEHOLDER)}
          {textInput('wizard-marital', T.WIZARD_MARITAL, draft.maritalStatus, (maritalStatus) => update({ maritalStatus }), T.WIZARD_MARITAL_PLACEHOLDER(male))}
        </div>
      </section>
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_SITUATION}</div>
          <button type="button" className="btn small" disabled={isRunning('situations')} onClick={() => void suggestSituations()}>
            {spin(isRunning('situations'), <Sparkles size={13} />)}
            {T.WIZARD_GENERATE_4}
          </button>
        </div>
        <div className="field">
          <span className="field-label">{T.WIZARD_DIRECTION}</span>
          <div className="creator-chips">
            {T.STORY_DIRECTIONS.map(([k, label]) => chip(label, draft.storyDirection === k, () => update({ storyDirection: k }), k))}
          </div>
        </div>
        {draft.situations.length > 0 && (
          <div className="field">
            <span className="field-label">{T.WIZARD_READY_OPTIONS}</span>
            <div className="creator-chips">
              {draft.situations.map((s, i) => chip(s, s === draft.situation, () => update({ situation: s }), `s${i}`))}
            </div>
          </div>
        )}
        <textarea
          className="input"
          rows={3}
          aria-label={T.WIZARD_SITUATION}
          placeholder={T.WIZARD_SITUATION_PLACEHOLDER}
          value={draft.situation}
          onChange={(e) => update({ situation: e.target.value })}
        />
        <div className="field-hint">{T.WIZARD_SITUATION_HINT}</div>
      </section>
    </>
  );

  const step3 = (
    <>
      <div className="creator-intro">
        <h2>{T.WIZARD_STEP3_TITLE}</h2>
        <p>{T.WIZARD_STEP3_TEXT}</p>
      </div>
      <section className="creator-section">
        <div className="creator-section-head">
          <div className="creator-section-title">{T.WIZARD_DIRECTION}</div>
          <button type="button" className="btn small" disabled={isRunning('personalities')} onClick={() => void suggestPersonalities()}>
            {spin(isRunning('personalities'), <Wand2 size={13} />)}
            {draft.personalities.length > 0 ? T.WIZARD_MORE_4 : T.WIZARD_GENERATE_4}
          </button>
        </div>
        <div className="creator-chips">
          {T.CHARACTER_DIRECTIONS.map(([k, label]) => chip(label, draft.characterDirection === k, () => update({ characterDirection: k }), k))}
        </div>
      </section>
      {draft.personalities.length === 0 ? (
        <div className="creator-placeholder">
          <Wand2 size={28} />
          <div>{T.WIZARD_NO_VARIANTS}</div>
        </div>
      ) : (
        <div className="creator-variants">
          {draft.personalities.map((p, i) => (
            <button
              key={i}
              type="button"
              className={`creator-variant${i === draft.selectedPersonality ? ' selected' : ''}`}
              aria-pressed={i === draft.selectedPersonality}
              onClick={() => selectVariant(i)}
            >
              <span className="creator-variant-title">{p.title}</span>
              <span className="creator-variant-text">{p.personality}</span>
              <span className="creator-variant-foot">{i === draft.selectedPersonality ? T.WIZARD_SELECTED : T.WIZARD_EXPAND}</span>
            </button>
          ))}
        </div>
      )}
      {selected && (
        <section className="creator-section">
          <div className="creator-section-title">{T.WIZARD_VARIANT_DETAILS}</div>
          {textInput('wizard-variant-title', T.WIZARD_VARIANT_TITLE, selected.title, (title) => editVariant({ title }))}
          {T.WIZARD_VARIANT_FIELDS.map(([k, label, rows]) =>
            textArea(`wizard-variant-${k}`, label, selected[k as keyof PersonalityOption], rows, (v) => editVariant({ [k]: v })),
          )}
        </section>
      )}
    </>
  );

  const final = draft.final;
  const stages = final ? openingList(final) : [];
  const step4 = (
    <>
      <div className="creator-intro">
        <h2>{T.WIZARD_STEP4_TITLE}</h2>
        <p>{T.WIZARD_STEP4_TEXT}</p>
      </div>
      {final === null ? (
        <div className="creator-placeholder">
          {isRunning('final') ? <span className="spinner" /> : <Sparkles size={28} />}
          <div>{isRunning('final') ? T.WIZARD_FINAL_RUNNING : T.WIZARD_FINAL_READY}</div>
          <button type="button" className="btn primary" disabled={isRunning('final') || !selected} onClick={generateFinal}>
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
            {selected?.title ?? ''}
          </div>
          <OpeningEditor
            title={T.WIZARD_OPENINGS_TITLE}
            note={T.WIZARD_STAGE_NOTE}
            hint={T.WIZARD_STAGE_HINT}
            word={T.STAGE_WORD}
            stages={stages}
            selected={selectedOpening}
            onSelect={setSelectedOpening}
            onChange={(i, text) => setDraft((d) => (d.final ? { ...d, final: withOpeningText(d.final, i, text) } : d))}
            rows={7}
            fallbackText={final.firstMes}
          />
          {textArea('wizard-description', T.WIZARD_DESCRIPTION, final.description, 4, (description) => editFinal({ description }))}
          {textArea('wizard-scenario', T.WIZARD_SCENARIO, final.scenario, 5, (scenario) => editFinal({ scenario }))}
          <details className="creator-details">
            <summary>{T.WIZARD_CARD_PERSONALITY}</summary>
            <textarea
              className="input"
              rows={6}
              aria-label={T.WIZARD_CARD_PERSONALITY}
              value={final.personality}
              onChange={(e) => editFinal({ personality: e.target.value })}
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
            <button type="button" className="btn" disabled={isRunning('final')} onClick={generateFinal}>
              {spin(isRunning('final'), <RefreshCw size={14} />)}
              {T.WIZARD_REGENERATE}
            </button>
          </div>
        </>
      )}
    </>
  );

  const go = (step: number) => update({ step });
  const footer = (
    <>
      {draft.step > 1 ? (
        <button type="button" className="btn" disabled={saving || anyRunning} onClick={() => go(draft.step - 1)}>
          <ArrowLeft size={14} />
          {T.WIZARD_BACK}
        </button>
      ) : (
        <span />
      )}
      {anyRunning && (
        <button type="button" className="btn ghost" onClick={() => void cancel()}>
          <X size={14} />
          {T.CANCEL}
        </button>
      )}
      <div className="creator-spacer" />
      {draft.step < 4 ? (
        <button
          type="button"
          className="btn primary"
          disabled={saving || anyRunning || !stepComplete}
          onClick={() => stepComplete && go(draft.step + 1)}
        >
          {T.WIZARD_NEXT}
          <ArrowRight size={14} />
        </button>
      ) : final !== null ? (
        <button type="button" className="btn primary" disabled={saving || draft.image === null} onClick={() => void save()}>
          {spin(saving, <Check size={14} />)}
          {T.WIZARD_SAVE}
        </button>
      ) : (
        <button type="button" className="btn primary" disabled={isRunning('final') || !selected} onClick={generateFinal}>
          {T.WIZARD_GENERATE}
        </button>
      )}
    </>
  );

  return (
    <>
      <CreatorFrame
        title={T.WIZARD_TITLE}
        subtitle={T.WIZARD_SUBTITLE}
        closeLabel={T.CLOSE_TOOLTIP}
        onClose={() => void close()}
        headerActions={
          <button
            type="button"
            className="icon-btn"
            title={T.WIZARD_RESTART_TOOLTIP}
            aria-label={T.WIZARD_RESTART_LABEL}
            disabled={saving || anyRunning || analysing}
            onClick={() => void startOver()}
          >
            <RotateCcw size={15} />
          </button>
        }
        headerEnd={progress}
        footer={footer}
      >
        {error !== null && <div className="form-error">{error}</div>}
        {draft.step === 1 ? step1 : draft.step === 2 ? step2 : draft.step === 3 ? step3 : step4}
      </CreatorFrame>
      {cropSource !== null && <CropDialog src={cropSource} onCancel={() => setCropSource(null)} onDone={cropped} />}
    </>
  );
}
