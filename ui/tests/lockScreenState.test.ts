import { describe, expect, it } from 'vitest';
import {
  fieldDisabled,
  initialLockScreen,
  lockScreenReducer,
  pinToCheck,
  secondsLeft,
  shownError,
  type LockScreenEvent,
  type LockScreenState,
} from '../src/components/lockScreenState';

const T0 = 1_000_000;
const wrong = 'Неверный PIN';
const lockedOut = 'Слишком много попыток. Повторите через 30 с.';
const run = (events: LockScreenEvent[], from: LockScreenState = initialLockScreen(T0)) =>
  events.reduce(lockScreenReducer, from);
const typed = (value: string): LockScreenEvent => ({ type: 'typed', value });
const failed = (error: string, at = T0, clearPin = true): LockScreenEvent => ({ type: 'failed', error, at, clearPin });

describe('the lock screen state', () => {
  it.each<[string, LockScreenEvent[], Partial<LockScreenState>]>([
    ['keeps only four digits of what is typed', [typed('1a2 3456')], { pin: '1234' }],
    ['typing clears the last error', [typed('12'), { type: 'started' }, failed(wrong), typed('5')], { pin: '5', error: '' }],
    ['a check clears the error and runs', [failed(wrong), { type: 'started' }], { busy: true, error: '' }],
    ['a wrong PIN empties the field and asks for the focus back', [typed('1234'), { type: 'started' }, failed(wrong)],
      { pin: '', error: wrong, busy: false, lockout: null, refocus: 1 }],
    ['a failed reset keeps the PIN typed', [typed('12'), { type: 'started' }, failed('Отменено', T0, false)],
      { pin: '12', error: 'Отменено', busy: false }],
    ['a lock-out disables the field until its time', [{ type: 'started' }, failed(lockedOut, T0 + 5)],
      { lockout: { error: lockedOut, until: T0 + 5 + 30_000 }, now: T0 + 5 }],
    ['the count-down keeps the lock-out while time is left', [{ type: 'started' }, failed(lockedOut), { type: 'tick', now: T0 + 29_001 }],
      { lockout: { error: lockedOut, until: T0 + 30_000 }, error: lockedOut, refocus: 1 }],
    ['its end clears the error and asks for the focus back', [{ type: 'started' }, failed(lockedOut), { type: 'tick', now: T0 + 30_000 }],
      { lockout: null, error: '', refocus: 2 }],
    ['a tick without a lock-out only moves the clock', [failed(wrong), { type: 'tick', now: T0 + 7 }],
      { now: T0 + 7, error: wrong, refocus: 1 }],
    ['a zero wait is no lock-out', [failed('Повторите через 0 с.')], { lockout: null }],
    ['a success ends the check', [{ type: 'started' }, { type: 'succeeded' }], { busy: false }],
  ])('%s', (_, events, expected) => {
    expect(run(events)).toMatchObject(expected);
  });

  it('counts the seconds left down in the error line, and disables the field meanwhile', () => {
    let s = run([{ type: 'started' }, failed(lockedOut)]);
    expect(fieldDisabled(s)).toBe(true);
    expect(shownError(s)).toBe(lockedOut);
    s = lockScreenReducer(s, { type: 'tick', now: T0 + 12_400 });
    expect(secondsLeft(s)).toBe(18);
    expect(shownError(s)).toBe('Слишком много попыток. Повторите через 18 с.');
    s = lockScreenReducer(s, { type: 'tick', now: T0 + 30_000 });
    expect(fieldDisabled(s)).toBe(false);
    expect(shownError(s)).toBe('');
  });

  it.each<[string, LockScreenEvent[], string, string | null]>([
    ['four digits', [], '1234', '1234'],
    ['too few', [], '123', null],
    ['not digits', [], '12a4', null],
    ['while a check runs', [{ type: 'started' }], '1234', null],
  ])('checks a PIN of %s', (_, events, value, expected) => {
    expect(pinToCheck(run(events), value)).toBe(expected);
  });
});
