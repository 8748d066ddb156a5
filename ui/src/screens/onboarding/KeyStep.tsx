import { Eye, EyeOff, KeyRound, Lock } from 'lucide-react';
import type { FormEvent } from 'react';
import * as T from '../../texts/onboarding';
import { Block, ErrorLine, Spinning } from './OnboardingParts';

export interface KeyStepProps {
  keyText: string;
  keyShown: boolean;
  busy: boolean;
  error: string | null;
  onKey(value: string): void;
  onToggleShown(): void;
  onPaste(): void;
  onGuide(): void;
  onConnect(): void;
}

/** Step 1: the key, stored and tested on submit. */
export default function KeyStep(p: KeyStepProps) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    p.onConnect();
  };
  return (
    <form className="onboarding-body" onSubmit={submit} noValidate>
      <h1 className="onboarding-title">{T.KEY_TITLE}</h1>
      <p className="onboarding-lead">{T.KEY_LEAD}</p>
      <Block icon={<KeyRound size={16} />} title={T.KEY_BLOCK_TITLE} text={T.KEY_BLOCK_TEXT}>
        <button type="button" className="link-btn" onClick={p.onGuide}>
          {T.HOW_TO_GET_KEY}
        </button>
      </Block>
      <div className="field">
        <div className="onboarding-key">
          <input
            className="input onboarding-key-input"
            type={p.keyShown ? 'text' : 'password'}
            placeholder={T.KEY_PLACEHOLDER}
            aria-label={T.KEY_BLOCK_TITLE}
            aria-invalid={p.error !== null}
            autoFocus
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="off"
            spellCheck={false}
            value={p.keyText}
            onChange={(e) => p.onKey(e.target.value)}
          />
          <div className="onboarding-key-tools">
            <button
              type="button"
              className="icon-btn small"
              title={p.keyShown ? T.HIDE_KEY : T.SHOW_KEY}
              aria-label={p.keyShown ? T.HIDE_KEY : T.SHOW_KEY}
              onClick={p.onToggleShown}
            >
              {p.keyShown ? <EyeOff size={14} /> : <Eye size={14} />}
            </button>
            <button type="button" className="btn small ghost" onClick={p.onPaste}>
              {T.PASTE}
            </button>
          </div>
        </div>
        <span className="field-hint">{T.KEY_HINT}</span>
      </div>
      <div className="onboarding-trust">
        <Lock size={12} aria-hidden />
        {T.KEY_TRUST}
      </div>
      <ErrorLine error={p.error} />
      <div className="onboarding-actions">
        <button type="submit" className="btn primary onboarding-wide" disabled={p.busy}>
          <Spinning busy={p.busy} />
          {p.busy ? T.CONNECTING : T.CONNECT}
        </button>
      </div>
    </form>
  );
}
