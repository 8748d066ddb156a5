import { RotateCcw } from 'lucide-react';
import type { Id } from '../../api/types';
import CreatorFrame from '../../components/CreatorFrame';
import CropDialog from '../../components/CropDialog';
import type { WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';
import { isRunning, selectedVariant, stepComplete } from './creatorWizardState';
import { useCreatorWizard } from './useCreatorWizard';
import { WizardFooter, WizardProgress } from './WizardFields';
import WizardFinalStep from './WizardFinalStep';
import WizardPhotoStep from './WizardPhotoStep';
import WizardStoryStep from './WizardStoryStep';
import WizardVariantStep from './WizardVariantStep';

export { DRAFT_WRITE_DELAY_MS } from './useCreatorWizard';

export interface CreatorWizardProps {
  onClose: () => void;
  /** Closes the window, reads characters and chats again and opens the new character. */
  onCreated: (characterId: Id) => void;
}

/** The four-step creator with a draft kept in local storage. */
export default function CreatorWizard({ onClose, onCreated }: CreatorWizardProps) {
  const { state, send, ...run } = useCreatorWizard(onClose, onCreated);
  const { draft, saving } = state;
  const anyRunning = state.running.length > 0;
  const selected = selectedVariant(draft);
  const generating = isRunning(state, 'final');
  const edit = (patch: Partial<WizardDraft>) => send({ type: 'edited', patch });
  const cancel = () => void run.cancel();

  const body =
    draft.step === 1 ? (
      <WizardPhotoStep
        draft={draft}
        analysing={state.analysing}
        analysisError={state.analysisError}
        analysisEditing={state.analysisEditing}
        onPicked={(source) => send({ type: 'picked', source })}
        onCancel={cancel}
        onToggleAnalysisEdit={() => send({ type: 'analysisEditToggled' })}
        onAnalysis={(patch) => send({ type: 'analysisEdited', patch })}
        onEdit={edit}
        onGender={(gender) => send({ type: 'genderChosen', gender })}
      />
    ) : draft.step === 2 ? (
      <WizardStoryStep
        draft={draft}
        suggestingRelations={isRunning(state, 'relations')}
        suggestingSituations={isRunning(state, 'situations')}
        onSuggestRelations={() => void run.suggestRelations()}
        onSuggestSituations={() => void run.suggestSituations()}
        onEdit={edit}
      />
    ) : draft.step === 3 ? (
      <WizardVariantStep
        draft={draft}
        selected={selected}
        suggesting={isRunning(state, 'personalities')}
        onSuggest={() => void run.suggestPersonalities()}
        onSelect={(index) => send({ type: 'variantSelected', index })}
        onEditVariant={(patch) => send({ type: 'variantEdited', patch })}
        onEdit={edit}
      />
    ) : (
      <WizardFinalStep
        draft={draft}
        selected={selected}
        generating={generating}
        selectedOpening={state.selectedOpening}
        onGenerate={run.generateFinal}
        onSelectOpening={(index) => send({ type: 'openingSelected', index })}
        onOpening={(index, text) => send({ type: 'openingEdited', index, text })}
        onEditFinal={(patch) => send({ type: 'finalEdited', patch })}
      />
    );

  return (
    <>
      <CreatorFrame
        title={T.WIZARD_TITLE}
        subtitle={T.WIZARD_SUBTITLE}
        closeLabel={T.CLOSE_TOOLTIP}
        onClose={() => void run.close()}
        headerActions={
          <button
            type="button"
            className="icon-btn"
            title={T.WIZARD_RESTART_TOOLTIP}
            aria-label={T.WIZARD_RESTART_LABEL}
            disabled={saving || anyRunning || state.analysing}
            onClick={() => void run.startOver()}
          >
            <RotateCcw size={15} />
          </button>
        }
        headerEnd={<WizardProgress step={draft.step} />}
        footer={
          <WizardFooter
            step={draft.step}
            saving={saving}
            anyRunning={anyRunning}
            stepComplete={stepComplete(state)}
            hasFinal={draft.final !== null}
            hasImage={draft.image !== null}
            canGenerate={!generating && selected !== undefined}
            onStep={(step) => edit({ step })}
            onCancel={cancel}
            onSave={() => void run.save()}
            onGenerate={run.generateFinal}
          />
        }
      >
        {state.error !== null && <div className="form-error">{state.error}</div>}
        {body}
      </CreatorFrame>
      {state.cropSource !== null && (
        <CropDialog src={state.cropSource} onCancel={() => send({ type: 'cropCancelled' })} onDone={(url) => void run.cropped(url)} />
      )}
    </>
  );
}
