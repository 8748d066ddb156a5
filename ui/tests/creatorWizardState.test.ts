import { describe, expect, it } from 'vitest';
import type { FinalCharacter, PersonalityOption } from '../src/api/types';
import { BLANK_ANALYSIS } from '../src/lib/creator';
import { freshDraft, type WizardDraft } from '../src/lib/creatorDraft';
import {
  initialWizard,
  isBusy,
  saveRequest,
  stepComplete,
  wizardReducer,
  type WizardEvent,
  type WizardState,
} from '../src/screens/creator/creatorWizardState';

const variant = (title: string): PersonalityOption => ({
  title,
  personality: 'Тихая.',
  behavior: '',
  style: '',
  work: '',
  legend: '',
  intimate: '',
});
const final: FinalCharacter = {
  description: 'Смотритель маяка.',
  personality: 'Тихая.',
  scenario: 'Шторм.',
  openings: [
    { title: 'Начало', text: 'Кто там?' },
    { title: 'Позже', text: 'Снова вы.' },
  ],
  firstMes: 'Кто там?',
  tags: ['маяк'],
};
const filled: WizardDraft = {
  ...freshDraft(),
  step: 4,
  image: 'data:a',
  analysis: { appearance: 'Рыжая.', clothing: 'Плащ.', age: 24 },
  name: 'Мира',
  age: 24,
  relationHer: 'соседка',
  relationUser: 'гость',
  maritalStatus: 'одна',
  situation: 'Шторм.',
  personalities: [variant('Тихая'), variant('Дерзкая')],
  selectedPersonality: 0,
  final,
};
const generated: WizardState = { ...initialWizard(filled), selectedOpening: 1 };
const run = (events: WizardEvent[], from: WizardState) => events.reduce(wizardReducer, from);
const draftOf = (patch: Partial<WizardDraft>) => ({ draft: { ...filled, ...patch } });

describe('the wizard state', () => {
  it.each<[string, WizardEvent[], Partial<WizardState>]>([
    // What the final character was made from.
    ['a new name drops the final character and its opening', [{ type: 'edited', patch: { name: 'Мира II' } }], { ...draftOf({ name: 'Мира II', final: null }), selectedOpening: 0 }],
    ['the NSFW switch drops it', [{ type: 'edited', patch: { nsfw: true } }], { ...draftOf({ nsfw: true, final: null }), selectedOpening: 0 }],
    ['an edited appearance drops it', [{ type: 'analysisEdited', patch: { appearance: 'Седая.' } }], { ...draftOf({ analysis: { ...filled.analysis!, appearance: 'Седая.' }, final: null }), selectedOpening: 0 }],
    ['moving between steps keeps it', [{ type: 'edited', patch: { step: 3 } }], draftOf({ step: 3 })],
    ['editing its own texts keeps it', [{ type: 'finalEdited', patch: { scenario: 'Штиль.' } }], draftOf({ final: { ...final, scenario: 'Штиль.' } })],
    [
      'editing an opening keeps the first message on the first stage',
      [{ type: 'openingEdited', index: 0, text: 'Эй!' }],
      draftOf({ final: { ...final, openings: [{ title: 'Начало', text: 'Эй!' }, final.openings[1]], firstMes: 'Эй!' } }),
    ],
    ['the same gender again changes nothing', [{ type: 'genderChosen', gender: 'female' }], {}],
    [
      'another gender empties the relations',
      [{ type: 'genderChosen', gender: 'male' }],
      { ...draftOf({ gender: 'male', relationHer: '', relationUser: '', maritalStatus: '', final: null }), selectedOpening: 0 },
    ],
    ['another variant drops it', [{ type: 'variantSelected', index: 1 }], { ...draftOf({ selectedPersonality: 1, final: null }), selectedOpening: 0 }],
    [
      'editing the chosen variant drops it',
      [{ type: 'variantEdited', patch: { title: 'Тишайшая' } }],
      { ...draftOf({ personalities: [variant('Тишайшая'), variant('Дерзкая')], final: null }), selectedOpening: 0 },
    ],
    // Requests.
    [
      'a relations answer fills the three fields, and so drops the final character',
      [{ type: 'requestStarted', kind: 'relations' }, { type: 'requestAnswered', kind: 'relations', answer: { her: 'сестра', user: 'брат', marital: 'замужем' } }],
      { ...draftOf({ relationHer: 'сестра', relationUser: 'брат', maritalStatus: 'замужем', final: null }), selectedOpening: 0 },
    ],
    [
      'a situations answer selects the first',
      [{ type: 'requestStarted', kind: 'situations' }, { type: 'requestAnswered', kind: 'situations', answer: { situations: ['Шторм.', 'Туман.'] } }],
      { ...draftOf({ situations: ['Шторм.', 'Туман.'] }), selectedOpening: 1 },
    ],
    [
      'an empty situations answer leaves no situation',
      [{ type: 'requestStarted', kind: 'situations' }, { type: 'requestAnswered', kind: 'situations', answer: { situations: [] } }],
      { ...draftOf({ situations: [], situation: '', final: null }), selectedOpening: 0 },
    ],
    [
      'a final answer gets a first stage from its first message',
      [{ type: 'requestStarted', kind: 'final' }, { type: 'requestAnswered', kind: 'final', answer: { ...final, openings: [], firstMes: 'Эй!' } }],
      { ...draftOf({ final: { ...final, openings: [{ title: 'Начало', text: 'Эй!' }], firstMes: 'Эй!' } }), selectedOpening: 0 },
    ],
    [
      'two kinds run at once and each ends on its own',
      [{ type: 'requestStarted', kind: 'relations' }, { type: 'requestStarted', kind: 'situations' }, { type: 'requestFailed', kind: 'relations', error: null }],
      { running: ['situations'] },
    ],
    [
      'a failure shows its text, a cancellation nothing',
      [{ type: 'requestStarted', kind: 'final' }, { type: 'requestFailed', kind: 'final', error: 'упало' }, { type: 'requestStarted', kind: 'relations' }, { type: 'requestFailed', kind: 'relations', error: null }],
      { error: null },
    ],
    [
      'an answer after start over is dropped',
      [{ type: 'requestStarted', kind: 'personalities' }, { type: 'restarted', draft: freshDraft() }, { type: 'requestAnswered', kind: 'personalities', answer: { options: [variant('Поздняя')] } }],
      { draft: freshDraft(), selectedOpening: 0 },
    ],
    ['a failure of a request that is not running is dropped', [{ type: 'requestFailed', kind: 'final', error: 'поздно' }], {}],
    // Saving.
    ['a failed save shows why', [{ type: 'saveStarted' }, { type: 'saveEnded', error: 'диск' }], { error: 'диск', saving: false }],
    ['a save end when none runs is dropped', [{ type: 'saveEnded', error: 'поздно' }], {}],
  ])('%s', (_, events, expected) => {
    expect(run(events, generated)).toEqual({ ...generated, ...expected });
  });

  it('counts only the answer of the latest photo, and none after start over', () => {
    const two = run([{ type: 'cropped', image: 'data:1', run: 1 }, { type: 'cropped', image: 'data:2', run: 2 }], generated);
    expect(two).toMatchObject({ analysing: true, analysisRun: 2, draft: { image: 'data:2', analysis: null, final: null } });
    const stale = run([{ type: 'analysed', run: 1, analysis: { appearance: 'Старое.', clothing: '', age: 40 } }], two);
    expect(stale).toBe(two);
    const fresh = run([{ type: 'analysed', run: 2, analysis: { appearance: 'Новое.', clothing: '', age: 300 } }], two);
    expect(fresh).toMatchObject({ analysing: false, draft: { analysis: { appearance: 'Новое.', age: 100 }, age: 100 } });
    const failed = run([{ type: 'analysisFailed', run: 2, error: 'нет ответа' }], two);
    expect(failed).toMatchObject({ analysing: false, analysisError: 'нет ответа', analysisEditing: true, draft: { analysis: BLANK_ANALYSIS, age: 25 } });
    const cancelled = run([{ type: 'analysisFailed', run: 2, error: null }], two);
    expect(cancelled).toMatchObject({ analysing: false, analysisError: null, analysisEditing: false, draft: { analysis: null } });
    const restarted = run([{ type: 'restarted', draft: freshDraft() }, { type: 'analysed', run: 2, analysis: BLANK_ANALYSIS }], two);
    expect(restarted).toEqual(initialWizard(freshDraft()));
  });

  it('lets each step go on only when it is complete', () => {
    const at = (patch: Partial<WizardDraft>, analysing = false) => stepComplete({ ...initialWizard({ ...filled, ...patch }), analysing });
    expect([at({ step: 1 }), at({ step: 1, image: null }), at({ step: 1 }, true), at({ step: 1, name: ' ' }), at({ step: 1, age: 101 })]).toEqual([true, false, false, false, false]);
    expect([at({ step: 2 }), at({ step: 2, situation: ' ' })]).toEqual([true, false]);
    expect([at({ step: 3 }), at({ step: 3, selectedPersonality: null })]).toEqual([true, false]);
    expect(isBusy({ ...generated, running: ['final'] })).toBe(true);
    expect(isBusy(generated)).toBe(false);
  });

  it('saves the first stage as the first message and the rest as greetings, the name trimmed', () => {
    expect(saveRequest({ ...filled, name: ' Мира ' }, 'data:a', final)).toEqual({
      name: 'Мира',
      age: 24,
      nsfw: false,
      gender: 'female',
      image: 'data:a',
      description: final.description,
      personality: final.personality,
      scenario: final.scenario,
      firstMes: 'Кто там?',
      alternateGreetings: ['Снова вы.'],
      tags: ['маяк'],
    });
  });
});
