import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { Lock } from 'lucide-react';
import { CommandClient, errorText } from '../api/client';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../api/shell';
import { lockoutSeconds, pinDigits, withLockoutSeconds } from '../lib/pin';
import * as T from '../texts/frame';
import AppLogo from './AppLogo';
import { useModalFocus } from './Modal';
import './LockScreen.css';

export interface LockScreenProps {
  onUnlocked: () => void;
}

export const LOCK_FOCUS_DELAY_MS = 60;

export default function LockScreen({ onUnlocked }: LockScreenProps) {
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  // The synchronous mirror: two checks never overlap, whatever React batches.
  const busyRef = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLDivElement>(null);
  // The field takes the focus after a delay of its own (below); Escape does
  // nothing here and reaches nothing under the lock.
  useModalFocus(screen, { focusOnOpen: false });

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), LOCK_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // After a failure the focus goes back into the field once it is enabled again.
  const [refocus, setRefocus] = useState(0);

  // After too many wrong PINs the back end names a wait: the field stays
  // disabled while it counts down once a second, and the next check is again
  // the back end's to refuse or accept.
  const [lockout, setLockout] = useState<{ error: string; until: number } | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const secondsLeft = lockout ? Math.ceil((lockout.until - now) / 1000) : 0;
  useEffect(() => {
    if (!lockout) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [lockout]);
  useEffect(() => {
    if (!lockout || secondsLeft > 0) return;
    setLockout(null);
    setError('');
    setRefocus((n) => n + 1);
  }, [lockout, secondsLeft]);

  const fieldDisabled = busy || lockout !== null;
  useEffect(() => {
    if (refocus > 0 && !fieldDisabled) input.current?.focus();
  }, [refocus, fieldDisabled]);

  async function run(call: () => Promise<unknown>, onFail: () => void) {
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await call();
      onUnlocked();
    } catch (e) {
      const text = errorText(e);
      const seconds = lockoutSeconds(text);
      setError(text);
      if (seconds !== null && seconds > 0) {
        const at = Date.now();
        setNow(at);
        setLockout({ error: text, until: at + seconds * 1000 });
      }
      onFail();
      setRefocus((n) => n + 1);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  function check(value: string) {
    if (value.length !== 4 || !/^\d{4}$/.test(value) || busyRef.current) return;
    void run(
      () => CommandClient.verifyPin(value),
      () => setPin(''),
    );
  }

  function onChange(e: ChangeEvent<HTMLInputElement>) {
    const next = pinDigits(e.target.value);
    setPin(next);
    setError('');
    if (next.length === 4) check(next);
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    check(pin);
  }

  function reset() {
    if (busyRef.current) return;
    void run(
      () => CommandClient.resetPinWithSystemAuth(),
      () => {},
    );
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
          disabled={fieldDisabled}
          value={pin}
          onChange={onChange}
          onKeyDown={onKeyDown}
        />
        <div className="lock-hint">{hint}</div>
        {error && (
          <div className="lock-error" role="alert">
            {lockout ? withLockoutSeconds(lockout.error, secondsLeft) : error}
          </div>
        )}
        <button className="lock-reset" disabled={busy} onClick={reset}>
          {T.PIN_RESET}
        </button>
      </div>
    </div>
  );
}
