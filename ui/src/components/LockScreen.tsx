import { useEffect, useReducer, useRef, type ChangeEvent, type KeyboardEvent } from 'react';
import { Lock } from 'lucide-react';
import { CommandClient, errorText } from '../api/client';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../api/shell';
import * as T from '../texts/frame';
import AppLogo from './AppLogo';
import { useModalFocus } from './Modal';
import { fieldDisabled, initialLockScreen, lockScreenReducer, pinToCheck, shownError, type LockScreenEvent } from './lockScreenState';
import './LockScreen.css';

export interface LockScreenProps {
  onUnlocked: () => void;
}

export const LOCK_FOCUS_DELAY_MS = 60;

export default function LockScreen({ onUnlocked }: LockScreenProps) {
  const [state, dispatch] = useReducer(lockScreenReducer, Date.now(), initialLockScreen);
  // The synchronous mirror of the state: two checks never overlap, whatever React batches.
  const latest = useRef(state);
  latest.current = state;
  const send = (event: LockScreenEvent) => {
    latest.current = lockScreenReducer(latest.current, event);
    dispatch(event);
  };
  const input = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLDivElement>(null);
  // The field takes the focus after a delay of its own (below); Escape does
  // nothing here and reaches nothing under the lock.
  useModalFocus(screen, { focusOnOpen: false });

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), LOCK_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // After too many wrong PINs the back end names a wait: the field stays
  // disabled while it counts down once a second.
  const { pin, busy, error, lockout, refocus } = state;
  useEffect(() => {
    if (!lockout) return;
    const timer = setInterval(() => dispatch({ type: 'tick', now: Date.now() }), 1000);
    return () => clearInterval(timer);
  }, [lockout]);

  // After a failure, or the end of a wait, the focus goes back into the field once it is enabled again.
  const disabled = fieldDisabled(state);
  useEffect(() => {
    if (refocus > 0 && !disabled) input.current?.focus();
  }, [refocus, disabled]);

  async function run(call: () => Promise<unknown>, clearPin: boolean) {
    send({ type: 'started' });
    try {
      await call();
      onUnlocked();
      send({ type: 'succeeded' });
    } catch (e) {
      send({ type: 'failed', error: errorText(e), at: Date.now(), clearPin });
    }
  }

  function check(value: string) {
    const ready = pinToCheck(latest.current, value);
    if (ready !== null) void run(() => CommandClient.verifyPin(ready), true);
  }

  function onChange(e: ChangeEvent<HTMLInputElement>) {
    send({ type: 'typed', value: e.target.value });
    const next = latest.current.pin;
    if (next.length === 4) check(next);
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    check(latest.current.pin);
  }

  function reset() {
    if (latest.current.busy) return;
    void run(() => CommandClient.resetPinWithSystemAuth(), false);
  }

  const hint = busy ? T.PIN_CHECKING : error ? T.PIN_RETRY : T.PIN_PROMPT;
  return (
    <div className="lock-screen" role="dialog" aria-modal="true" aria-label={T.LOCKED} tabIndex={-1} ref={screen}>
      <div className="lock-drag" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick} />
      <div className="lock-card">
        <div className="lock-mark">
          <AppLogo size={44} />
        </div>
        <div className="lock-title">{T.PRODUCT_NAME}</div>
        <div className="lock-subtitle">
          <Lock size={11} aria-hidden="true" />
          {T.LOCKED}
        </div>
        <input
          ref={input}
          className="lock-pin-input"
          type="password"
          inputMode="numeric"
          pattern="[0-9]*"
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          aria-label={T.PIN_LABEL}
          disabled={disabled}
          value={pin}
          onChange={onChange}
          onKeyDown={onKeyDown}
        />
        <div className="lock-hint">{hint}</div>
        {error && (
          <div className="lock-error" role="alert">
            {shownError(state)}
          </div>
        )}
        <button className="lock-reset" disabled={busy} onClick={reset}>
          {T.PIN_RESET}
        </button>
      </div>
    </div>
  );
}
