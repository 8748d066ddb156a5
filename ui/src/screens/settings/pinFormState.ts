import type { PinForm, PinMode } from '../../lib/pin';
import * as T from '../../texts/settings';

export type OpenMode = Exclude<PinMode, 'idle'>;

/** The security tab's PIN form: which one is open, what is typed, and how its request went. */
export interface PinFormState {
  mode: PinMode;
  form: PinForm;
  busy: boolean;
  error: string | null;
  /** What the last request changed, shown until another form opens or a request starts. */
  success: string | null;
}

export type PinFormEvent =
  | { type: 'opened'; mode: OpenMode }
  | { type: 'cancelled' }
  | { type: 'typed'; key: keyof PinForm; value: string }
  /** A local check failed; nothing is sent. */
  | { type: 'refused'; error: string }
  | { type: 'started' }
  | { type: 'succeeded' }
  | { type: 'failed'; error: string };

export const EMPTY_PIN_FORM: PinForm = { current: '', next: '', repeat: '' };

export const initialPinForm: PinFormState = { mode: 'idle', form: EMPTY_PIN_FORM, busy: false, error: null, success: null };

const SUCCESS: Record<OpenMode, string> = {
  enable: T.PIN_ENABLED,
  change: T.PIN_CHANGED,
  disable: T.PIN_DISABLED,
};

/** A request's answer counts only while it runs; a success closes the form and names what changed. */
export function pinFormReducer(state: PinFormState, event: PinFormEvent): PinFormState {
  switch (event.type) {
    case 'opened':
      return { ...state, mode: event.mode, form: EMPTY_PIN_FORM, error: null, success: null };
    case 'cancelled':
      return { ...state, mode: 'idle', form: EMPTY_PIN_FORM, error: null };
    case 'typed':
      return { ...state, form: { ...state.form, [event.key]: event.value } };
    case 'refused':
      return { ...state, error: event.error, success: null };
    case 'started':
      return { ...state, busy: true, error: null, success: null };
    case 'succeeded':
      if (!state.busy || state.mode === 'idle') return state;
      return { ...state, busy: false, success: SUCCESS[state.mode], form: EMPTY_PIN_FORM, mode: 'idle' };
    case 'failed':
      return state.busy ? { ...state, busy: false, error: event.error } : state;
  }
}

/** The open form fits the PIN's state: setting one only while off, changing or removing only while on. */
export const formShown = (s: PinFormState, pinEnabled: boolean) =>
  (s.mode === 'enable' && !pinEnabled) || (pinEnabled && (s.mode === 'change' || s.mode === 'disable'));

/** A form is open or a request runs: the switch and the auto-lock choice wait. */
export const isEngaged = (s: PinFormState) => s.busy || s.mode !== 'idle';
