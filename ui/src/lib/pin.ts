// The PIN forms' rules: what a field keeps of an edit, and the checks made
// before anything is sent.

import { PIN_CURRENT_MISSING, PIN_MISMATCH, PIN_NOT_FOUR_DIGITS } from '../texts/settings';

export type PinMode = 'idle' | 'enable' | 'change' | 'disable';

/** Only the digits of an edit, at most the first four. */
export const pinDigits = (value: string) => value.replace(/[^0-9]/g, '').slice(0, 4);

const isPin = (s: string) => /^[0-9]{4}$/.test(s);

export interface PinForm {
  current: string;
  next: string;
  repeat: string;
}

/** The first failing local check of a form, or null when it may be sent. */
export function checkPinForm(mode: PinMode, form: PinForm): string | null {
  if (mode === 'enable' || mode === 'change') {
    if (!isPin(form.next)) return PIN_NOT_FOUR_DIGITS;
    if (form.repeat !== form.next) return PIN_MISMATCH;
    if (mode === 'change' && !isPin(form.current)) return PIN_CURRENT_MISSING;
    return null;
  }
  if (mode === 'disable' && !isPin(form.current)) return PIN_CURRENT_MISSING;
  return null;
}

// The back end refuses PIN checks for a while after too many wrong ones and
// says how long in its error text ("… Повторите через 30 с.").
const LOCKOUT_SECONDS = /(Повторите через )(\d+)( с\.)/;

/** The seconds a lock-out error names, or null for any other error. */
export function lockoutSeconds(error: string): number | null {
  const m = LOCKOUT_SECONDS.exec(error);
  return m ? Number(m[2]) : null;
}

/** The same lock-out error naming `seconds` instead. */
export const withLockoutSeconds = (error: string, seconds: number) =>
  error.replace(LOCKOUT_SECONDS, (_all, before: string, _n: string, after: string) => `${before}${seconds}${after}`);
