import type { Id, SettingsWithKey } from '../../api/types';
import { useFullWindowLayer } from '../../state/layers';

export interface OnboardingProps {
  settings: SettingsWithKey;
  /** Reads settings and lists again, closes onboarding, opens the character when given. */
  onFinish: (characterId: Id | null) => void;
}

/** The first-run flow. FIXME: placeholder body until onboarding lands. */
export default function Onboarding({ onFinish }: OnboardingProps) {
  useFullWindowLayer();
  return (
    <div className="full-layer onboarding" role="dialog" aria-label="Добро пожаловать">
      <div className="empty-state">
        <button className="btn primary" onClick={() => onFinish(null)}>
          Продолжить
        </button>
      </div>
    </div>
  );
}
