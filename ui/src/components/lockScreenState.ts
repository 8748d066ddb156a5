// The lock screen's state machine: the PIN typed, one check at a time, its
// error, and the back end's lock-out after too many wrong PINs, counted down
// by the clock the caller passes in. No React, no bridge.

import { lockoutSeconds, pinDigits, withLockoutSeconds } from '../lib/pin';

export interface LockScreenState {
  pin: string;
  error: string;
  /** A PIN check or a reset is running. */
  busy: boolean;
  /** While set, the field stays disabled until `until` (ms since the epoch). */
  lockout: { error: string; until: number } | null;
  /** The clock of the count-down, as last told. */
  now: number;
  /** Counts the moments the field should take the focus back once it is enabled. */
  refocus: number;
}

export type LockScreenEvent =
  | { type: 'typed'; value: string }
  | { type: 'started' }
  /** `clearPin`: a wrong PIN empties the field; a failed reset leaves it. */
  | { type: 'failed'; error: string; at: number; clearPin: boolean }
  | { type: 'succeeded' }
  | { type: 'tick'; now: number };

export const initialLockScreen = (now: number): LockScreenState => ({
  pin: '',
  error: '',
  busy: false,
  lockout: null,
  now,
  refocus: 0,
});

export const secondsLeft = (s: LockScreenState) => (s.lockout ? Math.ceil((s.lockout.until - s.now) / 1000) : 0);

export const fieldDisabled = (s: LockScreenState) => s.busy || s.lockout !== null;

/** The error line: a lock-out names the seconds still to wait. */
export const shownError = (s: LockScreenState) => (s.lockout ? withLockoutSeconds(s.lockout.error, secondsLeft(s)) : s.error);

/** The PIN to check now, or null: four digits, and no check running. */
export const pinToCheck = (s: LockScreenState, value: string = s.pin): string | null =>
  !s.busy && /^\d{4}$/.test(value) ? value : null;

export function lockScreenReducer(s: LockScreenState, e: LockScreenEvent): LockScreenState {
  switch (e.type) {
    case 'typed':
      return { ...s, pin: pinDigits(e.value), error: '' };
    case 'started':
      return { ...s, busy: true, error: '' };
    case 'failed': {
      const seconds = lockoutSeconds(e.error);
      const locked = seconds !== null && seconds > 0;
      return {
        ...s,
        busy: false,
        error: e.error,
        pin: e.clearPin ? '' : s.pin,
        lockout: locked ? { error: e.error, until: e.at + seconds * 1000 } : s.lockout,
        now: locked ? e.at : s.now,
        refocus: s.refocus + 1,
      };
    }
    case 'succeeded':
      return { ...s, busy: false };
    case 'tick': {
      const next = { ...s, now: e.now };
      // The wait is over: the next check is again the back end's to refuse or accept.
      if (s.lockout && secondsLeft(next) <= 0) return { ...next, lockout: null, error: '', refocus: s.refocus + 1 };
      return next;
    }
  }
}
