import { describe, expect, it } from 'vitest';
import type { AiEditDraft } from '../src/api/types';
import { aiEditReducer, canRefine, canSave, initialAiEdit, type AiEditEvent, type AiEditState } from '../src/screens/creator/aiEditState';
import { saveRefusal } from '../src/screens/creator/draftRules';
import * as T from '../src/texts/creator';

const proposal: AiEditDraft = {
  name: 'Мира',
  age: null,
  gender: 'female',
  description: 'Смотритель маяка.',
  personality: 'Тихая.',
  scenario: 'Шторм.',
  openings: [],
  firstMes: 'Кто там?',
  tags: [],
};
const rewritten = { ...proposal, scenario: 'Штиль.' };
const run = (events: AiEditEvent[], from: AiEditState = initialAiEdit('c1')) => events.reduce(aiEditReducer, from);
const open = run([{ type: 'loaded', id: 'c1', draft: proposal }]);
const typed = run([{ type: 'instructionTyped', text: 'спокойнее' }, { type: 'openingSelected', index: 1 }], open);

describe('the AI edit state', () => {
  it.each<[string, AiEditEvent[], Partial<AiEditState>, AiEditState?]>([
    ['the proposal opens the draft', [{ type: 'loaded', id: 'c1', draft: proposal }], { draft: proposal, loaded: proposal, phase: null }],
    ['a failed proposal shows why', [{ type: 'loadFailed', id: 'c1', error: 'нет ключа' }], { error: 'нет ключа', phase: null }],
    [
      "the character before's proposal, arriving late, is dropped",
      [{ type: 'opened', id: 'c2' }, { type: 'loaded', id: 'c1', draft: proposal }, { type: 'loadFailed', id: 'c1', error: 'x' }],
      { id: 'c2', phase: 'load' },
    ],
    ['a proposal after closing is dropped', [{ type: 'closed' }, { type: 'loaded', id: 'c1', draft: proposal }], { id: null }],
    [
      'a rewrite replaces the draft from its first opening and clears the instruction',
      [{ type: 'refineStarted' }, { type: 'refined', id: 'c1', draft: rewritten }],
      { draft: rewritten, selected: 0, instruction: '', phase: null },
      typed,
    ],
    ['a failed rewrite keeps draft and instruction', [{ type: 'refineStarted' }, { type: 'refineFailed', id: 'c1', error: 'упало' }], { error: 'упало', phase: null }, typed],
    ['a cancelled rewrite shows nothing', [{ type: 'refineStarted' }, { type: 'refineFailed', id: 'c1', error: null }], { error: null, phase: null }, typed],
    [
      'a rewrite arriving after the window closed is dropped',
      [{ type: 'refineStarted' }, { type: 'closed' }, { type: 'refined', id: 'c1', draft: rewritten }],
      { id: null, phase: 'refine' },
      typed,
    ],
    ['a rewrite answer when none runs is dropped', [{ type: 'refined', id: 'c1', draft: rewritten }], {}, typed],
    ['a failed save unlocks and shows why', [{ type: 'saveStarted' }, { type: 'saveFailed', error: 'диск' }], { phase: null, error: 'диск' }, open],
    ['a refusal shows at once', [{ type: 'error', error: T.ERROR_NAME_REQUIRED }], { error: T.ERROR_NAME_REQUIRED }, open],
    ['hand edits go through their updater', [{ type: 'draftEdited', change: (d) => ({ ...d, age: 30 }) }], { draft: { ...proposal, age: 30 } }, open],
  ])('%s', (_, events, expected, from = initialAiEdit('c1')) => {
    expect(run(events, from)).toEqual({ ...from, ...expected });
  });

  it('refines and saves only with a draft and nothing running', () => {
    expect([canRefine(open), canRefine(typed), canRefine({ ...typed, instruction: ' ' }), canRefine({ ...typed, phase: 'refine' })]).toEqual([false, true, false, false]);
    expect([canSave(open), canSave(initialAiEdit('c1')), canSave({ ...open, phase: 'save' })]).toEqual([true, false, false]);
    expect(canSave({ ...open, draft: { ...proposal, name: '' } })).toBe(false);
    expect(saveRefusal({ ...proposal, name: ' ' })).toBe(T.ERROR_NAME_REQUIRED);
    expect(saveRefusal({ ...proposal, openings: [{ title: 'Начало', text: ' ' }] })).toBe(T.ERROR_FIRST_MESSAGE_REQUIRED);
  });
});
