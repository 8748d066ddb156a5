import { Check } from 'lucide-react';
import type { CharacterDetail } from '../../api/types';
import CreatorFrame from '../../components/CreatorFrame';
import CreatorLoadingOverlay from '../../components/CreatorLoadingOverlay';
import * as T from '../../texts/creator';
import { AiEditCard, AiEditRefine } from './AiEditParts';
import { canRefine, canSave } from './aiEditState';
import { useAiEdit } from './useAiEdit';

export { aiEditChanged } from './aiEditState';

export interface AiEditDialogProps {
  /** The open character. */
  detail: CharacterDetail;
  onClose: () => void;
  /** Closes the dialog, reloads the character and the lists, confirms the change. */
  onApplied: () => void;
}

/** Rewrites an existing card with the model's help and writes it back on save. */
export default function AiEditDialog({ detail, onClose, onApplied }: AiEditDialogProps) {
  const { state, send, refine, cancel, save, close } = useAiEdit(detail, onClose, onApplied);
  const { draft, phase, error } = state;
  const locked = phase !== null;

  const footer = (
    <>
      <button type="button" className="btn" disabled={phase === 'save'} onClick={() => void close()}>
        {T.AIEDIT_CANCEL}
      </button>
      <div className="creator-spacer" />
      <button type="button" className="btn primary" disabled={!canSave(state)} onClick={() => void save()}>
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
          <AiEditRefine
            instruction={state.instruction}
            locked={locked}
            canRefine={canRefine(state)}
            refining={phase === 'refine'}
            onInstruction={(text) => send({ type: 'instructionTyped', text })}
            onRefine={() => void refine()}
          />
          {error !== null && <div className="form-error">{error}</div>}
          <AiEditCard
            draft={draft}
            selected={state.selected}
            locked={locked}
            onEdit={(change) => send({ type: 'draftEdited', change })}
            onSelect={(index) => send({ type: 'openingSelected', index })}
          />
        </>
      )}
    </CreatorFrame>
  );
}
