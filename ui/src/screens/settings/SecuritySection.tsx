import { Lock } from 'lucide-react';
import { useEffect, useId, useRef, type FormEvent } from 'react';
import { pinDigits, type PinForm } from '../../lib/pin';
import * as T from '../../texts/settings';
import { formShown, isEngaged, type OpenMode } from './pinFormState';
import { usePinForm } from './usePinForm';

export interface SecuritySectionProps {
  pinEnabled: boolean;
  autoLockMinutes: number;
  onAutoLockChange(minutes: number): void;
  onPinChanged(enabled: boolean): void;
  onLockNow(): void;
}

const SUBMIT_LABEL: Record<OpenMode, string> = {
  enable: T.ENABLE_PIN,
  change: T.CHANGE_PIN,
  disable: T.DISABLE_PIN,
};

interface PinFieldProps {
  label: string;
  value: string;
  autoFocus: boolean;
  disabled: boolean;
  onChange(value: string): void;
}

function PinField({ label, value, autoFocus, disabled, onChange }: PinFieldProps) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  return (
    <label className="field pin-field">
      <span className="field-label">{label}</span>
      <input
        ref={ref}
        className="input pin-input"
        type="password"
        inputMode="numeric"
        pattern="[0-9]*"
        maxLength={4}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(pinDigits(e.target.value))}
      />
    </label>
  );
}

interface PinEntryFormProps {
  mode: OpenMode;
  form: PinForm;
  busy: boolean;
  onField(key: keyof PinForm): (value: string) => void;
  onSubmit(e?: FormEvent): void;
  onCancel(): void;
}

/** The fields a PIN mode asks for: the current PIN to change or turn it off, the new one twice to set it. */
function PinEntryForm({ mode, form, busy, onField, onSubmit, onCancel }: PinEntryFormProps) {
  return (
    <form className="pin-form" onSubmit={onSubmit} noValidate>
      <div className="pin-form-fields">
        {(mode === 'change' || mode === 'disable') && (
          <PinField
            label={T.CURRENT_PIN}
            value={form.current}
            autoFocus
            disabled={busy}
            onChange={onField('current')}
          />
        )}
        {(mode === 'enable' || mode === 'change') && (
          <>
            <PinField
              label={T.NEW_PIN}
              value={form.next}
              autoFocus={mode === 'enable'}
              disabled={busy}
              onChange={onField('next')}
            />
            <PinField
              label={T.REPEAT_PIN}
              value={form.repeat}
              autoFocus={false}
              disabled={busy}
              onChange={onField('repeat')}
            />
          </>
        )}
      </div>
      <div className="settings-actions">
        <button type="submit" className="btn primary small" disabled={busy}>
          {busy && <span className="spinner small" aria-hidden />}
          {SUBMIT_LABEL[mode]}
        </button>
        <button type="button" className="btn small" disabled={busy} onClick={onCancel}>
          {T.CANCEL}
        </button>
      </div>
    </form>
  );
}

interface AutoLockSectionProps {
  minutes: number;
  pinEnabled: boolean;
  disabled: boolean;
  onChange(minutes: number): void;
}

function AutoLockSection({ minutes, pinEnabled, disabled, onChange }: AutoLockSectionProps) {
  const id = useId();
  // A stored time that is not among the choices stays shown as its own first choice.
  const choices = T.AUTO_LOCK_CHOICES.some((c) => c.minutes === minutes)
    ? T.AUTO_LOCK_CHOICES
    : [{ minutes, label: T.otherAutoLock(minutes) }, ...T.AUTO_LOCK_CHOICES];
  return (
    <section className="settings-section">
      <h3 className="settings-section-head">{T.AUTO_LOCK_SECTION}</h3>
      <div className="field">
        <label className="field-label" htmlFor={id}>
          {T.AUTO_LOCK}
        </label>
        <select
          id={id}
          className="input"
          value={minutes}
          disabled={disabled}
          onChange={(e) => onChange(Number(e.target.value))}
        >
          {choices.map((c) => (
            <option key={c.minutes} value={c.minutes}>
              {c.label}
            </option>
          ))}
        </select>
        <span className="field-hint">{pinEnabled ? T.AUTO_LOCK_HINT_ON : T.AUTO_LOCK_HINT_OFF}</span>
      </div>
    </section>
  );
}

/** The security tab: the PIN switch and its forms, lock now, and the auto-lock time. */
export default function SecuritySection({
  pinEnabled,
  autoLockMinutes,
  onAutoLockChange,
  onPinChanged,
  onLockNow,
}: SecuritySectionProps) {
  const pin = usePinForm(onPinChanged);
  const { mode, form, busy, error, success } = pin.state;
  const engaged = isEngaged(pin.state);

  return (
    <>
      <section className="settings-section">
        <h3 className="settings-section-head">
          <Lock size={14} aria-hidden />
          {T.LOCK_SECTION}
        </h3>
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{T.PIN_ROW}</div>
            <div className="field-hint">{T.PIN_ROW_HINT}</div>
          </div>
          <button
            type="button"
            role="switch"
            aria-checked={pinEnabled}
            aria-label={T.PIN_ROW}
            className={`switch${pinEnabled ? ' on' : ''}`}
            disabled={engaged}
            onClick={() => pin.open(pinEnabled ? 'disable' : 'enable')}
          />
        </div>
        {pinEnabled && mode === 'idle' && (
          <div className="settings-actions">
            <button type="button" className="btn small" onClick={() => pin.open('change')}>
              {T.CHANGE_PIN}
            </button>
            <button type="button" className="btn small" onClick={() => pin.open('disable')}>
              {T.DISABLE_PIN}
            </button>
            <button type="button" className="btn small" onClick={onLockNow}>
              <Lock size={12} aria-hidden />
              {T.LOCK_NOW}
            </button>
          </div>
        )}
        {mode !== 'idle' && formShown(pin.state, pinEnabled) && (
          <PinEntryForm mode={mode} form={form} busy={busy} onField={pin.field} onSubmit={pin.submit} onCancel={pin.cancel} />
        )}
        {error !== null && (
          <div className="form-error" role="alert">
            {error}
          </div>
        )}
        {success !== null && <div className="settings-success">{success}</div>}
      </section>

      <AutoLockSection
        minutes={autoLockMinutes}
        pinEnabled={pinEnabled}
        disabled={!pinEnabled || engaged}
        onChange={onAutoLockChange}
      />

      <section className="settings-section">
        <h3 className="settings-section-head">{T.HOW_SECTION}</h3>
        <p className="field-hint">{T.HOW_HINT}</p>
      </section>
    </>
  );
}
