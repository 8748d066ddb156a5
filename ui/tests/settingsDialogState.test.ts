import { describe, expect, it } from 'vitest';
import { DEFAULT_MODEL } from '../src/lib/models';
import {
  initialSettingsDialogState,
  isBusy,
  saveRefusal,
  settingsDialogReducer,
  typedKey,
  type SettingsDialogEvent,
  type SettingsDialogState,
} from '../src/screens/settings/settingsDialogState';
import * as T from '../src/texts/settings';
import { stored } from './settingsFixture';

const DEFAULTS = { rules: 'R', voice: 'V', style: 'S' };
const fresh = initialSettingsDialogState({ ...stored, chatModel: '', translationModel: ' a/b ', promptRules: 'mine' });
const run = (from: SettingsDialogState, events: SettingsDialogEvent[]) => events.reduce(settingsDialogReducer, from);

describe('settings dialog state', () => {
  it('opens on the basic tab with a normalised draft and nothing running', () => {
    expect(fresh).toMatchObject({ tab: 'basic', newKey: '', keyShown: false, testing: false, saving: false });
    expect(fresh.draft.chatModel).toBe('a/b');
    expect(fresh.draft.translationModel).toBe(' a/b ');
    expect(fresh).toMatchObject({ testResult: null, defaults: null, error: null, deleting: null });
    expect(initialSettingsDialogState({ ...stored, chatModel: '', translationModel: '' }).draft.chatModel).toBe(
      DEFAULT_MODEL,
    );
  });

  type Check = Partial<SettingsDialogState> | ((s: SettingsDialogState) => void);
  const started = { type: 'saveStarted' } as const;
  // Each row: the events from `fresh`, then the fields they leave (others as in `fresh` unless named).
  const rows: Array<[string, SettingsDialogEvent[], Check]> = [
    [
      'a tab switch keeps the draft',
      [{ type: 'edit', patch: { userName: 'Ann' } }, { type: 'tab', tab: 'data' }],
      (s) => expect([s.tab, s.draft.userName]).toEqual(['data', 'Ann']),
    ],
    [
      'edits touch only their fields',
      [{ type: 'edit', patch: { chatModel: 'x', translationModel: 'x' } }],
      (s) => expect(s.draft).toEqual({ ...fresh.draft, chatModel: 'x', translationModel: 'x' }),
    ],
    ['the typed key is kept as typed', [{ type: 'keyTyped', text: '  sk-1 ' }], { newKey: '  sk-1 ' }],
    [
      'showing the key toggles',
      [{ type: 'keyShownToggled' }, { type: 'keyShownToggled' }, { type: 'keyShownToggled' }],
      { keyShown: true },
    ],
    [
      'restoring before the defaults are read changes nothing',
      [{ type: 'defaultsRestored' }],
      (s) => expect(s).toBe(fresh),
    ],
    [
      'restoring sets the three prompt parts only',
      [
        { type: 'edit', patch: { userName: 'Ann' } },
        { type: 'defaultsRead', defaults: DEFAULTS },
        { type: 'defaultsRestored' },
      ],
      (s) => {
        const prompts = { promptRules: 'R', promptVoice: 'V', promptStyle: 'S' };
        expect(s.draft).toEqual({ ...fresh.draft, userName: 'Ann', ...prompts });
      },
    ],
    [
      'a key test clears the last result while it runs',
      [{ type: 'testFinished', result: { ok: false, text: 'no' } }, { type: 'testStarted' }],
      { testing: true, testResult: null },
    ],
    [
      'a key test ends with its result',
      [{ type: 'testStarted' }, { type: 'testFinished', result: { ok: true, text: 'ok' } }],
      { testing: false, testResult: { ok: true, text: 'ok' } },
    ],
    [
      'a refused save shows why and does not run',
      [{ type: 'saveRefused', error: T.SAVE_WITHOUT_KEY }],
      { saving: false, error: T.SAVE_WITHOUT_KEY },
    ],
    [
      'a save clears the old error while it runs',
      [{ type: 'saveRefused', error: 'old' }, started],
      { saving: true, error: null },
    ],
    [
      'a failed save shows its error',
      [started, { type: 'saveFinished', error: 'down' }],
      { saving: false, error: 'down' },
    ],
    [
      'a save that succeeds leaves no error',
      [started, { type: 'saveFinished', error: null }],
      { saving: false, error: null },
    ],
    [
      'a deletion clears the old error while it runs',
      [started, { type: 'saveFinished', error: 'down' }, { type: 'deleteStarted', kind: 'chats' }],
      { deleting: 'chats', error: null },
    ],
    [
      'a failed deletion shows its error',
      [{ type: 'deleteStarted', kind: 'settings' }, { type: 'deleteFinished', error: 'gone' }],
      { deleting: null, error: 'gone' },
    ],
  ];
  it.each(rows)('%s', (_, events, expected) => {
    const s = run(fresh, events);
    if (typeof expected === 'function') expected(s);
    else expect(s).toMatchObject(expected);
  });

  it('is busy while a save or a deletion runs, and only then', () => {
    expect(isBusy(fresh)).toBe(false);
    expect(isBusy(run(fresh, [{ type: 'testStarted' }]))).toBe(false);
    expect(isBusy(run(fresh, [started]))).toBe(true);
    const deleting = run(fresh, [{ type: 'deleteStarted', kind: 'characters' }]);
    expect(isBusy(deleting)).toBe(true);
    const deleted = run(deleting, [{ type: 'deleteFinished', error: null }]);
    expect(isBusy(deleted)).toBe(false);
  });

  it.each([
    ['', true, null, null],
    ['   ', true, null, null],
    ['   ', false, null, T.SAVE_WITHOUT_KEY],
    ['', false, null, T.SAVE_WITHOUT_KEY],
    [' sk-2 ', false, 'sk-2', null],
    [' sk-2 ', true, 'sk-2', null],
  ])('typed %j with a stored key %s: key %j, refusal %j', (text, hasStored, key, refusal) => {
    const s = run(fresh, [{ type: 'keyTyped', text }]);
    expect(typedKey(s)).toBe(key);
    expect(saveRefusal(s, hasStored)).toBe(refusal);
  });
});
