import { ArrowLeft, ArrowRight, Check, X } from 'lucide-react';
import type { ReactNode } from 'react';
import * as T from '../../texts/creator';

/** A small spinner in place of the icon while `on`. */
export const spin = (on: boolean, icon: ReactNode) => (on ? <span className="spinner small" /> : icon);

export function Chip({ label, on, onClick }: { label: string; on: boolean; onClick: () => void }) {
  return (
    <button type="button" className={`creator-chip${on ? ' selected' : ''}`} aria-pressed={on} onClick={onClick}>
      {label}
    </button>
  );
}

interface FieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}

export function TextField({ id, label, value, onChange, placeholder }: FieldProps) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} className="input" value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export function TextAreaField({ id, label, value, onChange, placeholder, rows, hint }: FieldProps & { rows: number; hint?: string }) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <textarea id={id} className="input" rows={rows} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      {hint && <div className="field-hint">{hint}</div>}
    </div>
  );
}

export function WizardIntro({ title, text }: { title: string; text: string }) {
  return (
    <div className="creator-intro">
      <h2>{title}</h2>
      <p>{text}</p>
    </div>
  );
}

export function WizardProgress({ step }: { step: number }) {
  return (
    <ol className="creator-progress" aria-label={T.WIZARD_TITLE}>
      {T.WIZARD_STEPS.map((label, i) => {
        const n = i + 1;
        const state = n === step ? 'active' : n < step ? 'done' : '';
        return (
          <li key={label} className={`creator-progress-item ${state}`} aria-current={n === step ? 'step' : undefined}>
            <span className="creator-progress-dot">{n < step ? <Check size={11} /> : n}</span>
            {label}
          </li>
        );
      })}
    </ol>
  );
}

export interface WizardFooterProps {
  step: number;
  saving: boolean;
  anyRunning: boolean;
  stepComplete: boolean;
  hasFinal: boolean;
  hasImage: boolean;
  /** The final character may be generated now (a variant chosen, none running). */
  canGenerate: boolean;
  onStep(step: number): void;
  onCancel(): void;
  onSave(): void;
  onGenerate(): void;
}

/** Back, cancel while a request runs, and next, save or generate. */
export function WizardFooter(p: WizardFooterProps) {
  return (
    <>
      {p.step > 1 ? (
        <button type="button" className="btn" disabled={p.saving || p.anyRunning} onClick={() => p.onStep(p.step - 1)}>
          <ArrowLeft size={14} />
          {T.WIZARD_BACK}
        </button>
      ) : (
        <span />
      )}
      {p.anyRunning && (
        <button type="button" className="btn ghost" onClick={p.onCancel}>
          <X size={14} />
          {T.CANCEL}
        </button>
      )}
      <div className="creator-spacer" />
      {p.step < 4 ? (
        <button
          type="button"
          className="btn primary"
          disabled={p.saving || p.anyRunning || !p.stepComplete}
          onClick={() => p.stepComplete && p.onStep(p.step + 1)}
        >
          {T.WIZARD_NEXT}
          <ArrowRight size={14} />
        </button>
      ) : p.hasFinal ? (
        <button type="button" className="btn primary" disabled={p.saving || !p.hasImage} onClick={p.onSave}>
          {spin(p.saving, <Check size={14} />)}
          {T.WIZARD_SAVE}
        </button>
      ) : (
        <button type="button" className="btn primary" disabled={!p.canGenerate} onClick={p.onGenerate}>
          {T.WIZARD_GENERATE}
        </button>
      )}
    </>
  );
}
