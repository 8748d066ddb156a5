import type { Id } from '../../api/types';
import CreatorFrame from '../../components/CreatorFrame';
import CreatorLoadingOverlay from '../../components/CreatorLoadingOverlay';
import CropDialog from '../../components/CropDialog';
import * as T from '../../texts/creator';
import { QuickDraft, QuickFooter, QuickPhoto } from './QuickCreateParts';
import { canRunModel, canSave, isLocked, isModelRunning, isWorking } from './quickCreateState';
import { useQuickCreate } from './useQuickCreate';

export interface QuickCreateDialogProps {
  onClose: () => void;
  /** Closes the window, reads characters and chats again and opens the new character. */
  onCreated: (characterId: Id) => void;
}

/** Quick creation: one page from a photo and a brief to a saved character. Keeps nothing. */
export default function QuickCreateDialog({ onClose, onCreated }: QuickCreateDialogProps) {
  const { state, send, draftSection, cropped, runModel, save, cancel, close } = useQuickCreate(onClose, onCreated);
  const locked = isLocked(state);
  const working = isWorking(state);
  const canCreate = canRunModel(state, 'create');
  const cancelNow = () => void cancel();

  return (
    <>
      <CreatorFrame
        title={T.QUICK_TITLE}
        subtitle={T.QUICK_SUBTITLE}
        closeLabel={T.QUICK_CLOSE_LABEL}
        onClose={() => void close()}
        footer={
          <QuickFooter
            hasDraft={state.draft !== null}
            busy={state.busy}
            canCreate={canCreate}
            canSave={canSave(state)}
            working={working}
            onCreate={() => void runModel('create')}
            onCancel={cancelNow}
            onSave={() => void save()}
          />
        }
        cover={isModelRunning(state) ? <CreatorLoadingOverlay onCancel={cancel} /> : undefined}
      >
        {state.error !== null && <div className="form-error">{state.error}</div>}
        <div className="creator-intro">
          <h2>{T.QUICK_HEADING}</h2>
          <p>{T.QUICK_HEADING_TEXT}</p>
        </div>

        <QuickPhoto
          photo={state.photo}
          analysis={state.analysis}
          analysing={state.analysing}
          analysisError={state.analysisError}
          locked={locked}
          working={working}
          onPicked={(source) => send({ type: 'picked', source })}
          onCancel={cancelNow}
          onAnalysis={(patch) => send({ type: 'analysisEdited', patch })}
        />

        <div className="field">
          <label className="field-label" htmlFor="quick-brief">
            {T.QUICK_BRIEF_LABEL}
          </label>
          <textarea
            id="quick-brief"
            className="input"
            rows={5}
            placeholder={T.QUICK_BRIEF_PLACEHOLDER}
            value={state.brief}
            disabled={locked}
            onChange={(e) => send({ type: 'briefTyped', text: e.target.value })}
          />
          <div className="field-hint">{T.QUICK_BRIEF_HINT}</div>
        </div>
        <div className="creator-switch-row">
          <button
            type="button"
            role="switch"
            aria-checked={state.nsfw}
            aria-label={T.NSFW_LABEL}
            className="switch"
            disabled={locked}
            onClick={() => send({ type: 'nsfwToggled' })}
          />
          <div className="creator-switch-text">
            <strong>{T.NSFW_LABEL}</strong>
            <span className="caption">{T.NSFW_HINT}</span>
          </div>
        </div>

        {state.draft !== null && (
          <QuickDraft
            draft={state.draft}
            selected={state.selected}
            instruction={state.instruction}
            locked={locked}
            working={working}
            canRefine={canRunModel(state, 'refine')}
            refining={state.busy === 'refine'}
            sectionRef={draftSection}
            onEdit={(change) => send({ type: 'draftEdited', change })}
            onSelect={(index) => send({ type: 'openingSelected', index })}
            onInstruction={(text) => send({ type: 'instructionTyped', text })}
            onRefine={() => void runModel('refine')}
          />
        )}
      </CreatorFrame>
      {state.cropSource !== null && (
        <CropDialog src={state.cropSource} onCancel={() => send({ type: 'cropCancelled' })} onDone={(url) => void cropped(url)} />
      )}
    </>
  );
}
