import { describe, expect, it } from 'vitest';
import {
  initialOnboarding,
  keyRefusal,
  nameRefusal,
  onboardingReducer,
  profileSettings,
  settingsOnly,
  type OnboardingEvent,
  type OnboardingState,
} from '../src/screens/onboarding/onboardingState';
import * as T from '../src/texts/onboarding';
import { stored } from './settingsFixture';

const start = initialOnboarding('Аня', 'ru', 'model/a', '', '');
const run = (events: OnboardingEvent[], from: OnboardingState = start) => events.reduce(onboardingReducer, from);
const busyOn = (step: 1 | 2 | 3) => run([{ type: 'goTo', step }, { type: 'started' }]);

describe('the onboarding state', () => {
  it.each<[string, OnboardingEvent[], Partial<OnboardingState>, OnboardingState?]>([
    ['typing fills its own field', [{ type: 'typed', field: 'age', value: '30' }], { age: '30', name: 'Аня' }],
    ['the key is shown and hidden again', [{ type: 'keyShownToggled' }, { type: 'keyShownToggled' }], { keyShown: false }],
    [
      'a paste replaces the key and clears the error',
      [{ type: 'refused', error: T.KEY_MISSING }, { type: 'pasted', text: 'sk-2' }],
      { key: 'sk-2', error: null },
    ],
    ['a refusal shows at once and starts nothing', [{ type: 'refused', error: T.KEY_MISSING }], { error: T.KEY_MISSING, busy: false }],
    ['going back clears the error', [{ type: 'refused', error: T.NAME_MISSING }, { type: 'goTo', step: 1 }], { step: 1, error: null }],
    [
      'a start clears the last error',
      [{ type: 'failed', error: 'x' }, { type: 'refused', error: 'старое' }, { type: 'started' }],
      { busy: true, error: null },
    ],
    ['skipping keeps the error on screen', [{ type: 'refused', error: 'старое' }, { type: 'skipping' }], { busy: true, error: 'старое' }],
    [
      'a tested key keeps its model even when saving then fails',
      [{ type: 'started' }, { type: 'modelChosen', model: 'model/b' }, { type: 'failed', error: T.CONNECT_FAILED }],
      { model: 'model/b', busy: false, error: T.CONNECT_FAILED, step: 1 },
    ],
    [
      'an accepted key moves to the profile',
      [{ type: 'started' }, { type: 'modelChosen', model: 'model/b' }, { type: 'succeeded', step: 2 }],
      { model: 'model/b', busy: false, step: 2, error: null },
    ],
    ['a finish with a character stays on its step', [{ type: 'succeeded' }], { busy: false, step: 3 }, busyOn(3)],
    [
      'a late answer when nothing runs is dropped',
      [{ type: 'modelChosen', model: 'model/z' }, { type: 'succeeded', step: 3 }, { type: 'failed', error: 'поздно' }],
      { model: 'model/a', step: 1, error: null, busy: false },
    ],
    [
      'a second answer after the first is dropped',
      [{ type: 'failed', error: 'первый' }, { type: 'succeeded', step: 3 }],
      { step: 2, error: 'первый', busy: false },
      busyOn(2),
    ],
    ['a drag lights the drop zone and leaving dims it', [{ type: 'dragOver', on: true }, { type: 'dragOver', on: false }], { dragOver: false }],
  ])('%s', (_, events, expected, from) => {
    expect(run(events, from)).toEqual({ ...(from ?? start), ...expected });
  });

  it('refuses a blank key and a blank name only where the name is asked for', () => {
    expect(keyRefusal({ ...start, key: '  ' })).toBe(T.KEY_MISSING);
    expect(keyRefusal({ ...start, key: ' sk ' })).toBeNull();
    expect(nameRefusal({ ...start, name: ' ' }, true)).toBe(T.NAME_MISSING);
    expect(nameRefusal({ ...start, name: ' ' }, false)).toBeNull();
  });

  it('stores the profile trimmed, a blank name as the default, the tested model for both uses', () => {
    const state = { ...start, name: '  ', age: ' 30 ', description: ' Тихий. ', language: 'en', model: 'model/b' };
    const base = settingsOnly({ ...stored, hasApiKey: true });
    expect(base).not.toHaveProperty('hasApiKey');
    expect(profileSettings(base, state)).toEqual({
      ...base,
      userName: T.DEFAULT_USER_NAME,
      userAge: '30',
      userDescription: 'Тихий.',
      targetLang: 'en',
      chatModel: 'model/b',
      translationModel: 'model/b',
    });
    expect(profileSettings(base, { ...state, name: ' Ира ' }).userName).toBe('Ира');
  });
});
