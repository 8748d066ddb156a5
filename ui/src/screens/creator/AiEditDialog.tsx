import { Check, Wand2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { AiEditDraft, CharacterDetail } from '../../api/types';
import AgeField from '../../components/AgeField';
import CreatorFrame from '../../components/CreatorFrame';
import CreatorLoadingOverlay from '../../components/CreatorLoadingOverlay';
import DraftBody from '../../components/DraftBody';
import GenderField from '../../components/GenderField';
import { isBlank, openingList, withClampedAge } from '../../lib/creator';
import * as T from '../../texts/creator';

export interface AiEditDialogProps {
  /** The open character. */
  detail: CharacterDetail;
  onClose: () => void;
  /** Closes the dialog, reloads the character and the lists, confirms the change. */
  onApplied: () => void;
}

type Phase = 'load' | 'refine' | 'save' | null;

/** True when closing would lose something: an edited draft or a typed instruction. */
export function aiEditChanged(draft: AiEditDraft | null, loaded: AiEditDraft | null, instruction: string): boolean {
  return draft !== null && (JSON.stringify(draft) !== JSON.stringify(loaded) || !isBlank(instruction));
}

/** Rewrites an existing card with the model's help and writes it back on save. */
export default function AiEditDialog({ detail, onClose, onApplied }: AiEditDialogProps) {
  const [draft, setDraft] = useState<AiEditDraft | null>(null);
  const [loaded, setLoaded] = useState<AiEditDraft | null>(null);
  const [instruction, setInstruction] = useState('');
  const [selected, setSelected] = useState(0);
  const [phase, setPhase] = useState<Phase>('load');
  const [error, setError] = useState<string | null>(null);
  const id = detail.id;
  // The id whose answers still count; cleared when the dialog goes away.
  const live = useRef<string | null>(id);
  const refining = useRef(false);

  useEffect(() => {
    live.current = id;
    setPhase('load');
    setDraft(null);
    setLoaded(null);
    setError(null);
    CommandClient.characterAiEditStart(id).then(
      (proposed) => {
        if (live.current !== id) return;
        const answer = withClampedAge(proposed);
        setDraft(answer);
        setLoaded(answer);
        setInstruction('');
        setSelected(0);
        setError(null);
        setPhase(null);
      },
      (e) => {
        if (live.current !== id) return;
        setError(errorText(e));
        setPhase(null);
      },
    );
    return () => {
      live.current = null;
    };
  }, [id]);

  useEffect(
    () => () => {
      if (refining.current) CommandClient.cancelCreator().catch(() => {});
    },
    [],
  );

  const locked = phase !== null;
  const openings = draft ? openingList(draft) : [];
  const canSave = draft !== null && phase === null && !isBlank(draft.name) && !isBlank(openings[0]?.text ?? '');
  const edit = (patch: Partial<AiEditDraft>) => setDraft((d) => (d ? { ...d, ...patch } : d));

  const refine = async () => {
    if (draft === null || isBlank(instruction) || phase !== null) return;
    setPhase('refine');
    setError(null);
    refining.current = true;
    try {
      const answer = await CommandClient.characterAiEditRefine(detail.nsfw, draft, instruction.trim());
      if (live.current !== id) return;
      setDraft(withClampedAge(answer));
      setSelected(0);
      setInstruction('');
    } catch (e) {
      if (live.current === id && !isCancellation(e)) setError(errorText(e));
    } finally {
      refining.current = false;
      if (live.current === id) setPhase(null);
    }
  };

  const cancel = async () => {
    try {
      await CommandClient.cancelCreator();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const save = async () => {
    if (draft === null || phase !== null) return;
    if (isBlank(draft.name)) return setError(T.ERROR_NAME_REQUIRED);
    if (isBlank(openings[0]?.text ?? '')) return setError(T.ERROR_FIRST_MESSAGE_REQUIRED);
    setPhase('save');
    setError(null);
    try {
      await CommandClient.applyCharacterAiEdit(id, { ...draft, openings, firstMes: openings[0].text });
      onApplied();
    } catch (e) {
      setError(errorText(e));
      setPhase(null);
    }
  };

  const close = async () => {
    if (phase === 'save') return;
    if (phase === 'refine') {
      refining.current = false;
      CommandClient.cancelCreator().catch(() => {});
    }
    if (aiEditChanged(draft, loaded, instruction)) {
      const ok = await confirmDialog(T.AIEDIT_CONFIRM_CLOSE, {
        title: T.AIEDIT_CONFIRM_CLOSE_TITLE,
        kind: 'warning',
        okLabel: T.CONFIRM_CLOSE,
        cancelLabel: T.CONFIRM_CONTINUE,
      });
      if (!ok) return;
    }
    live.current = null;
    onClose();
  };

  const footer = (
    <>
      <button type="button" className="btn" disabled={phase === 'save'} onClick={() => void close()}>
        {T.AIEDIT_CANCEL}
      </button>
      <div className="creator-spacer" />
      <button type="button" className="btn primary" disabled={!canSave} onClick={() => void save()}>
        {phase === 'save' ? <span className="spinner small" /> : <Check size={14} />}
        {T.AIEDIT_SAVE}
      </button>
    </>
  );

  return (
    <CreatorFrame
      title={T.AIEDIT_TITLE}
      subtitle={T.AIEDIT_SUBTITLE}
      closeLabel={T.AIEDIT_CLOSE_LABEL}
      onClose={() => void close()}
      footer={footer}
      cover={phase === 'refine' ? <CreatorLoadingOverlay onCancel={cancel} /> : undefined}
    >
      <div className="creator-intro">
        <h2>{T.AIEDIT_HEADING}</h2>
        <p>{T.AIEDIT_HEADING_TEXT}</p>
      </div>
      <div className="caption">{T.AIEDIT_NOTE}</div>
      {draft === null ? (
        phase === 'load' ? (
          <div className="creator-inline">
            <span className="spinner small" />
            <span>{T.AIEDIT_LOADING}</span>
          </div>
        ) : (
          error !== null && <div className="form-error">{error}</div>
        )
      ) : (
        <>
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
                value={instruction}
                disabled={locked}
                onChange={(e) => setInstruction(e.target.value)}
              />
              <div className="field-hint">{T.AIEDIT_REFINE_HINT}</div>
            </div>
            <button type="button" className="btn" disabled={locked || isBlank(instruction)} onClick={() => void refine()}>
              {phase === 'refine' ? <span className="spinner small" /> : <Wand2 size={14} />}
              {T.REFINE_BUTTON}
            </button>
          </div>
          {error !== null && <div className="form-error">{error}</div>}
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
            <DraftBody
              idPrefix="aiedit"
              draft={draft}
              onDraft={(next) => setDraft((d) => (d ? next(d) : d))}
              selected={selected}
              onSelect={setSelected}
              disabled={locked}
            />
          </section>
        </>
      )}
    </CreatorFrame>
  );
}
