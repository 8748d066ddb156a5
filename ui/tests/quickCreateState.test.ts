import { describe, expect, it } from 'vitest';
import type { QuickCharacterDraft } from '../src/api/types';
import { BLANK_ANALYSIS } from '../src/lib/creator';
import {
  canRunModel,
  canSave,
  hasInput,
  initialQuickCreate,
  isWorking,
  quickCreateReducer,
  type QuickCreateEvent,
  type QuickCreateState,
} from '../src/screens/creator/quickCreateState';
import { saveRefusal } from '../src/screens/creator/draftRules';
import * as T from '../src/texts/creator';

const draft: QuickCharacterDraft = {
  name: 'Мира',
  age: 24,
  gender: 'female',
  description: 'Смотритель маяка.',
  personality: 'Тихая.',
  scenario: 'Шторм.',
  firstMes: 'Кто там?',
  openings: [],
  tags: ['маяк'],
};
const analysis = { appearance: 'Рыжая.', clothing: 'Плащ.', age: 24 };
const run = (events: QuickCreateEvent[], from: QuickCreateState = initialQuickCreate) => events.reduce(quickCreateReducer, from);
const ready = run([{ type: 'cropped', photo: 'data:a' }, { type: 'analysed', analysis }, { type: 'briefTyped', text: 'маяк' }]);
const withDraft = run([{ type: 'modelStarted', kind: 'create' }, { type: 'modelAnswered', draft }], ready);

describe('the quick creation state', () => {
  it.each<[string, QuickCreateEvent[], Partial<QuickCreateState>, QuickCreateState?]>([
    ['a picked picture waits for cropping', [{ type: 'picked', source: 'file:x' }], { cropSource: 'file:x' }],
    ['a cancelled crop changes nothing else', [{ type: 'picked', source: 'file:x' }, { type: 'cropCancelled' }], {}],
    [
      'a cropped photo replaces the old analysis and the error, and analyses',
      [{ type: 'error', error: 'старая' }, { type: 'cropped', photo: 'data:b' }],
      { photo: 'data:b', analysis: null, analysing: true, error: null },
      ready,
    ],
    [
      'a failed analysis leaves blank fields to fill in',
      [{ type: 'cropped', photo: 'data:a' }, { type: 'analysisFailed', error: 'нет ответа' }],
      { photo: 'data:a', analysisError: 'нет ответа', analysis: BLANK_ANALYSIS },
    ],
    [
      'a cancelled analysis shows nothing',
      [{ type: 'cropped', photo: 'data:a' }, { type: 'analysisFailed', error: null }],
      { photo: 'data:a', analysis: null, analysisError: null },
    ],
    ['an analysis answer after it ended is dropped', [{ type: 'analysed', analysis: BLANK_ANALYSIS }], {}, ready],
    ['editing the analysis keeps the rest', [{ type: 'analysisEdited', patch: { age: 30 } }], { analysis: { ...analysis, age: 30 } }, ready],
    ['editing with no analysis does nothing', [{ type: 'analysisEdited', patch: { age: 30 } }], {}],
    [
      'a model answer shows the draft from its first opening, the instruction cleared',
      [{ type: 'instructionTyped', text: 'короче' }, { type: 'openingSelected', index: 2 }, { type: 'modelStarted', kind: 'refine' }, { type: 'modelAnswered', draft: { ...draft, name: 'Мира II' } }],
      { draft: { ...draft, name: 'Мира II' }, selected: 0, instruction: '', busy: null },
      withDraft,
    ],
    [
      'a failed request shows why and keeps the draft',
      [{ type: 'modelStarted', kind: 'refine' }, { type: 'modelFailed', error: 'упало' }],
      { error: 'упало', busy: null },
      withDraft,
    ],
    [
      'a cancelled request shows nothing',
      [{ type: 'modelStarted', kind: 'create' }, { type: 'modelFailed', error: null }],
      { error: null, busy: null },
      ready,
    ],
    [
      'a model answer arriving after the request ended is dropped',
      [{ type: 'modelStarted', kind: 'create' }, { type: 'modelFailed', error: null }, { type: 'modelAnswered', draft }],
      { draft: null, busy: null },
      ready,
    ],
    ['a model answer while saving is dropped', [{ type: 'saveStarted' }, { type: 'modelAnswered', draft: { ...draft, name: 'X' } }], { busy: 'save' }, withDraft],
    ['a failed save shows why', [{ type: 'saveStarted' }, { type: 'saveEnded', error: 'диск' }], { busy: null, error: 'диск' }, withDraft],
    ['a save end when none runs is dropped', [{ type: 'saveEnded', error: 'поздно' }], {}, withDraft],
    ['editing the draft goes through its updater', [{ type: 'draftEdited', change: (d) => ({ ...d, age: 30 }) }], { draft: { ...draft, age: 30 } }, withDraft],
    ['nsfw toggles', [{ type: 'nsfwToggled' }], { nsfw: true }],
  ])('%s', (_, events, expected, from = initialQuickCreate) => {
    expect(run(events, from)).toEqual({ ...from, ...expected });
  });

  it('starts a request only with what it needs and nothing running', () => {
    const cases: [string, QuickCreateState, boolean, boolean][] = [
      ['empty', initialQuickCreate, false, false],
      ['photo and brief', ready, true, false],
      ['brief only blanks', { ...ready, brief: '  ' }, false, false],
      ['analysing', { ...ready, analysing: true }, false, false],
      ['a draft and an instruction', { ...withDraft, instruction: 'короче' }, true, true],
      ['a second press while a request runs', { ...withDraft, instruction: 'короче', busy: 'refine' }, false, false],
      ['while saving', { ...withDraft, instruction: 'короче', busy: 'save' }, false, false],
    ];
    for (const [name, state, create, refine] of cases) {
      expect([name, canRunModel(state, 'create'), canRunModel(state, 'refine')]).toEqual([name, create, refine]);
    }
    expect(isWorking({ ...ready, analysing: true })).toBe(true);
  });

  it('saves a draft with a name and a first opening, and says which is missing', () => {
    expect(canSave(withDraft)).toBe(true);
    expect(canSave({ ...withDraft, photo: null })).toBe(false);
    expect(saveRefusal({ ...draft, name: ' ' })).toBe(T.ERROR_NAME_REQUIRED);
    expect(saveRefusal({ ...draft, firstMes: ' ' })).toBe(T.ERROR_FIRST_MESSAGE_REQUIRED);
    expect(saveRefusal(draft)).toBeNull();
  });

  it('asks before closing only when something would be lost', () => {
    expect(hasInput(initialQuickCreate)).toBe(false);
    expect(hasInput({ ...initialQuickCreate, brief: ' ' })).toBe(false);
    expect(hasInput({ ...initialQuickCreate, brief: 'маяк' })).toBe(true);
    expect(hasInput({ ...initialQuickCreate, photo: 'data:a' })).toBe(true);
  });
});
