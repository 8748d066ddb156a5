import { useRef } from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { Id, SettingsWithKey } from '../../api/types';
import AppLogo from '../../components/AppLogo';
import { useModalFocus } from '../../components/Modal';
import * as T from '../../texts/onboarding';
import { useFullWindowLayer } from '../../state/layers';
import { CARD_LANGUAGES } from '../../texts/settings';
import CharacterStep from './CharacterStep';
import KeyStep from './KeyStep';
import { Progress } from './OnboardingParts';
import ProfileStep from './ProfileStep';
import { useOnboarding } from './useOnboarding';
import './Onboarding.css';

export { KEY_TEST_TIMEOUT_MS } from './useOnboarding';

export interface OnboardingProps {
  settings: SettingsWithKey;
  /** Reads settings and lists again, closes onboarding, opens the character when given. */
  onFinish: (characterId: Id | null) => void | Promise<void>;
}

/** The languages offered here: the card languages without Arabic and Hindi. */
export const ONBOARDING_LANGUAGES = CARD_LANGUAGES.slice(0, 13);
const LANGUAGE_CODES = ONBOARDING_LANGUAGES.map((l) => l.code);

/** The first-run flow: the key, the profile, a first character. */
export default function Onboarding({ settings, onFinish }: OnboardingProps) {
  useFullWindowLayer();
  const layer = useRef<HTMLDivElement>(null);
  useModalFocus(layer);
  const { state, ...run } = useOnboarding(settings, LANGUAGE_CODES, onFinish);
  const { step, busy, error } = state;

  return (
    <div
      className="full-layer onboarding"
      role="dialog"
      aria-modal="true"
      aria-label={T.PRODUCT_NAME}
      tabIndex={-1}
      ref={layer}
      onMouseDown={startWindowDrag}
      onDoubleClick={toggleMaximizeOnDoubleClick}
    >
      <div className="onboarding-card anim-pop">
        <div className="onboarding-brand">
          <AppLogo size={72} />
          <div className="onboarding-product">{T.PRODUCT_NAME}</div>
        </div>

        {step === 1 && (
          <KeyStep
            keyText={state.key}
            keyShown={state.keyShown}
            busy={busy}
            error={error}
            onKey={(value) => run.type('key', value)}
            onToggleShown={run.toggleKeyShown}
            onPaste={run.paste}
            onGuide={run.openGuide}
            onConnect={() => void run.connect()}
          />
        )}

        {step === 2 && (
          <ProfileStep
            name={state.name}
            language={state.language}
            age={state.age}
            description={state.description}
            languages={ONBOARDING_LANGUAGES}
            busy={busy}
            error={error}
            onName={(value) => run.type('name', value)}
            onLanguage={(value) => run.type('language', value)}
            onAge={(value) => run.type('age', value)}
            onDescription={(value) => run.type('description', value)}
            onBack={() => run.goTo(1)}
            onSave={(checkName) => void run.saveProfile(checkName)}
          />
        )}

        {step === 3 && (
          <CharacterStep
            busy={busy}
            error={error}
            dragOver={state.dragOver}
            onDemo={run.importDemo}
            onChoosePng={run.choosePng}
            onBack={() => run.goTo(2)}
            onSkip={run.skip}
          />
        )}

        <Progress step={step} />
      </div>
    </div>
  );
}
