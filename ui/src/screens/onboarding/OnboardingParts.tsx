import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import * as T from '../../texts/onboarding';
import type { Step } from './onboardingState';

export function Progress({ step }: { step: Step }) {
  return (
    <div className="onboarding-progress">
      <ol className="onboarding-steps">
        {T.STEP_NAMES.map((name, i) => {
          const n = i + 1;
          const state = n < step ? 'done' : n === step ? 'current' : 'next';
          return (
            <li key={name} className={`onboarding-step ${state}`} aria-current={n === step ? 'step' : undefined}>
              <span className="onboarding-step-mark">{n < step ? <Check size={11} strokeWidth={3} aria-hidden /> : n}</span>
              {name}
            </li>
          );
        })}
      </ol>
      <span className="onboarding-step-count">{T.stepOf(step)}</span>
    </div>
  );
}

export function ErrorLine({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <div className="form-error onboarding-error" role="alert">
      {error}
    </div>
  );
}

export function Block({ icon, title, text, children }: { icon: ReactNode; title: string; text: string; children?: ReactNode }) {
  return (
    <div className="onboarding-block">
      <span className="onboarding-block-icon" aria-hidden>
        {icon}
      </span>
      <div className="onboarding-block-text">
        <div className="onboarding-block-title">{title}</div>
        <div className="field-hint">{text}</div>
      </div>
      {children}
    </div>
  );
}

/** The busy spinner of a step's main button. */
export const Spinning = ({ busy }: { busy: boolean }) => (busy ? <span className="spinner small" aria-hidden /> : null);
