import * as T from '../../texts/onboarding';
import { ErrorLine, Spinning } from './OnboardingParts';

export interface ProfileStepProps {
  name: string;
  language: string;
  age: string;
  description: string;
  languages: readonly { code: string; name: string }[];
  busy: boolean;
  error: string | null;
  onName(value: string): void;
  onLanguage(value: string): void;
  onAge(value: string): void;
  onDescription(value: string): void;
  onBack(): void;
  /** `checkName` false: "Заполню позже", which stores the default name. */
  onSave(checkName: boolean): void;
}

/** Step 2: the user's name, card language and the optional age and description. */
export default function ProfileStep(p: ProfileStepProps) {
  return (
    <form
      className="onboarding-body"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.onSave(true);
      }}
    >
      <h1 className="onboarding-title">{T.PROFILE_TITLE}</h1>
      <p className="onboarding-lead">
        {T.PROFILE_LEAD_BEFORE}
        <code>{T.USER_MACRO}</code>
        {T.PROFILE_LEAD_AFTER}
      </p>
      <label className="field">
        <span className="field-label">{T.YOUR_NAME}</span>
        <input
          className="input"
          placeholder={T.NAME_PLACEHOLDER}
          autoFocus
          value={p.name}
          disabled={p.busy}
          onChange={(e) => p.onName(e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">{T.CARD_LANGUAGE}</span>
        <select className="input" value={p.language} disabled={p.busy} onChange={(e) => p.onLanguage(e.target.value)}>
          {p.languages.map((l) => (
            <option key={l.code} value={l.code}>
              {l.name}
            </option>
          ))}
        </select>
      </label>
      <details className="onboarding-more">
        <summary>
          {T.MORE}
          <span className="muted">{T.MORE_MUTED}</span>
        </summary>
        <label className="field">
          <span className="field-label">{T.AGE}</span>
          <input
            className="input"
            placeholder={T.AGE_PLACEHOLDER}
            value={p.age}
            disabled={p.busy}
            onChange={(e) => p.onAge(e.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-label">{T.DESCRIPTION}</span>
          <textarea
            className="input"
            rows={3}
            placeholder={T.DESCRIPTION_PLACEHOLDER}
            value={p.description}
            disabled={p.busy}
            onChange={(e) => p.onDescription(e.target.value)}
          />
        </label>
      </details>
      <ErrorLine error={p.error} />
      <div className="onboarding-actions">
        <button type="button" className="btn" disabled={p.busy} onClick={p.onBack}>
          {T.BACK}
        </button>
        <button type="button" className="link-btn" disabled={p.busy} onClick={() => p.onSave(false)}>
          {T.LATER}
        </button>
        <span className="onboarding-spacer" />
        <button type="submit" className="btn primary" disabled={p.busy}>
          <Spinning busy={p.busy} />
          {T.NEXT}
        </button>
      </div>
    </form>
  );
}
