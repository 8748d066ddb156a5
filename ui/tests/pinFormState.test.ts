import { describe, expect, it } from 'vitest';
import {
  EMPTY_PIN_FORM,
  formShown,
  initialPinForm,
  isEngaged,
  pinFormReducer,
  type PinFormEvent,
  type PinFormState,
} from '../src/screens/settings/pinFormState';
import * as T from '../src/texts/settings';

const run = (events: PinFormEvent[], from: PinFormState = initialPinForm) => events.reduce(pinFormReducer, from);
const typedChange = run([
  { type: 'opened', mode: 'change' },
  { type: 'typed', key: 'current', value: '1234' },
  { type: 'typed', key: 'next', value: '5678' },
  { type: 'typed', key: 'repeat', value: '5678' },
]);
const changeForm = { current: '1234', next: '5678', repeat: '5678' };

describe('the PIN form state', () => {
  it('opens a form empty and fills each field on its own', () => {
    expect(typedChange).toEqual({ ...initialPinForm, mode: 'change', form: changeForm });
  });

  it.each<[string, PinFormEvent[], Partial<PinFormState>]>([
    ['cancel empties the form and its error', [{ type: 'refused', error: T.PIN_MISMATCH }, { type: 'cancelled' }], { mode: 'idle', form: EMPTY_PIN_FORM, error: null }],
    ['a refused check shows why and keeps what was typed', [{ type: 'refused', error: T.PIN_MISMATCH }], { error: T.PIN_MISMATCH }],
    [
      'a success closes the form and names what changed',
      [{ type: 'started' }, { type: 'succeeded' }],
      { mode: 'idle', form: EMPTY_PIN_FORM, busy: false, success: T.PIN_CHANGED },
    ],
    ['a failed request shows the error verbatim and keeps the form', [{ type: 'started' }, { type: 'failed', error: 'Неверный PIN' }], { busy: false, error: 'Неверный PIN' }],
    ['a new request clears the last error', [{ type: 'started' }, { type: 'failed', error: 'Неверный PIN' }, { type: 'started' }], { busy: true, error: null }],
    ['an answer when none runs is dropped', [{ type: 'succeeded' }, { type: 'failed', error: 'поздно' }], {}],
  ])('%s', (_, events, expected) => {
    expect(run(events, typedChange)).toEqual({ ...typedChange, ...expected });
  });

  it('keeps the success until another form opens or a request starts', () => {
    const done = run([{ type: 'started' }, { type: 'succeeded' }], typedChange);
    expect(run([{ type: 'typed', key: 'next', value: '1' }], done).success).toBe(T.PIN_CHANGED);
    expect(run([{ type: 'opened', mode: 'disable' }], done)).toEqual({ ...initialPinForm, mode: 'disable' });
    expect(run([{ type: 'refused', error: T.PIN_CURRENT_MISSING }], done).success).toBeNull();
  });

  it.each<[string, PinFormState, boolean, boolean, boolean]>([
    ['setting one while off', { ...initialPinForm, mode: 'enable' }, false, true, true],
    ['setting one while on', { ...initialPinForm, mode: 'enable' }, true, false, true],
    ['changing while on', { ...initialPinForm, mode: 'change' }, true, true, true],
    ['removing while off', { ...initialPinForm, mode: 'disable' }, false, false, true],
    ['nothing open', initialPinForm, true, false, false],
  ])('shows the form for %s only where it fits', (_, state, pinEnabled, shown, engaged) => {
    expect([formShown(state, pinEnabled), isEngaged(state)]).toEqual([shown, engaged]);
  });
});
