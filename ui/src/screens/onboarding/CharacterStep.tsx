import { Sparkles, Upload } from 'lucide-react';
import * as T from '../../texts/onboarding';
import { Block, ErrorLine, Spinning } from './OnboardingParts';

export interface CharacterStepProps {
  busy: boolean;
  error: string | null;
  /** A file is dragged over the window. */
  dragOver: boolean;
  onDemo(): void;
  onChoosePng(): void;
  onBack(): void;
  onSkip(): void;
}

/** Step 3: a first character, from the demo card, a chosen or a dropped PNG, or none. */
export default function CharacterStep(p: CharacterStepProps) {
  return (
    <div className="onboarding-body">
      <h1 className="onboarding-title">{T.CHARACTER_TITLE}</h1>
      <p className="onboarding-lead">{T.CHARACTER_LEAD}</p>
      <Block icon={<Sparkles size={16} />} title={T.DEMO_TITLE} text={T.DEMO_TEXT}>
        <button type="button" className="btn small" disabled={p.busy} onClick={p.onDemo}>
          {T.DEMO}
        </button>
      </Block>
      <div className={`onboarding-drop${p.dragOver ? ' is-over' : ''}`}>
        <Upload size={20} aria-hidden />
        <div className="onboarding-block-title">{T.DROP_TITLE}</div>
        <div className="field-hint">{T.DROP_TEXT}</div>
      </div>
      <ErrorLine error={p.error} />
      <div className="onboarding-actions">
        <button type="button" className="btn" disabled={p.busy} onClick={p.onBack}>
          {T.BACK}
        </button>
        <span className="onboarding-spacer" />
        <button type="button" className="btn primary" disabled={p.busy} onClick={p.onChoosePng}>
          <Spinning busy={p.busy} />
          {T.CHOOSE_PNG}
        </button>
      </div>
      <div className="onboarding-skip">
        <button type="button" className="link-btn" disabled={p.busy} onClick={p.onSkip}>
          {T.SKIP}
        </button>
      </div>
    </div>
  );
}
