import { describe, expect, it } from 'vitest';
import { ORIGINAL } from '../src/lib/character';
import {
  characterPageReducer,
  firstShownLang,
  hasUnsavedEdits,
  initialCharacterPage,
  planSave,
  type CharacterPageAction,
  type CharacterPageState,
  type EditState,
} from '../src/screens/character/characterEdit';
import { NAME_REQUIRED } from '../src/texts/character';
import { card } from './libraryFixtures';

const start = { scenario: 'В порту.', personality: 'Тихая.' };
const startEdit: CharacterPageAction = { type: 'startEdit', lang: 'ru', name: 'Мира', start };
const opened: EditState = {
  lang: 'ru',
  startName: 'Мира',
  name: 'Мира',
  start,
  texts: start,
  saving: false,
  error: null,
};
const run = (actions: CharacterPageAction[], from: CharacterPageState = initialCharacterPage(ORIGINAL)) =>
  actions.reduce(characterPageReducer, from);

describe('the character page state', () => {
  it('first shows the translation into the target language when there is one', () => {
    expect(firstShownLang(true, 'ru')).toBe('ru');
    expect(firstShownLang(false, 'ru')).toBe(ORIGINAL);
  });

  it.each<[string, CharacterPageAction[], Partial<CharacterPageState>]>([
    ['shows another language', [{ type: 'show', lang: 'ru' }], { shownLang: 'ru' }],
    ['selects a greeting', [{ type: 'greeting', index: 2 }], { greeting: 2 }],
    ['folds the extra sections open and shut', [{ type: 'toggleMore' }, { type: 'toggleMore' }], { moreOpen: false }],
    ['an edit opens the extra sections', [startEdit], { edit: opened, moreOpen: true }],
    [
      'an edit keeps the sections open',
      [{ type: 'toggleMore' }, startEdit],
      { edit: opened, moreOpen: true },
    ],
    [
      'typing changes the draft, not where it started',
      [startEdit, { type: 'editName', name: 'Мира II' }, { type: 'editText', key: 'scenario', text: 'В горах.' }],
      { edit: { ...opened, name: 'Мира II', texts: { ...start, scenario: 'В горах.' } }, moreOpen: true },
    ],
    ['cancel drops the edit', [startEdit, { type: 'cancelEdit' }], { edit: null, moreOpen: true }],
    [
      'a refused save shows why',
      [startEdit, { type: 'saveRefused', error: NAME_REQUIRED }],
      { edit: { ...opened, error: NAME_REQUIRED }, moreOpen: true },
    ],
    [
      'saving clears the last error',
      [startEdit, { type: 'saveFailed', error: 'нет' }, { type: 'saveStarted' }],
      { edit: { ...opened, saving: true }, moreOpen: true },
    ],
    [
      'a save that works closes the edit',
      [startEdit, { type: 'saveStarted' }, { type: 'saved' }],
      { edit: null, moreOpen: true },
    ],
    [
      'a failed save keeps the draft and says why',
      [
        startEdit,
        { type: 'editName', name: 'Ника' },
        { type: 'saveStarted' },
        { type: 'saveFailed', error: 'диск полон' },
      ],
      { edit: { ...opened, name: 'Ника', error: 'диск полон' }, moreOpen: true },
    ],
    [
      'another character: first greeting, no edit, language and fold kept',
      [{ type: 'show', lang: 'ru' }, { type: 'greeting', index: 3 }, startEdit, { type: 'otherCharacter' }],
      { shownLang: 'ru', greeting: 0, edit: null, moreOpen: true },
    ],
    [
      'a save answer after the character changed does nothing',
      [startEdit, { type: 'saveStarted' }, { type: 'otherCharacter' }, { type: 'saveFailed', error: 'поздно' }],
      { edit: null, moreOpen: true },
    ],
    [
      'typing with no edit open does nothing',
      [{ type: 'editName', name: 'x' }, { type: 'editText', key: 'scenario', text: 'x' }, { type: 'saveStarted' }],
      { edit: null },
    ],
    ['the NSFW switch is busy while its call runs', [{ type: 'nsfwToggling', busy: true }], { togglingNsfw: true }],
    [
      'and free again after',
      [{ type: 'nsfwToggling', busy: true }, { type: 'nsfwToggling', busy: false }],
      { togglingNsfw: false },
    ],
  ])('%s', (_, actions, expected) => {
    expect(run(actions)).toEqual({ ...initialCharacterPage(ORIGINAL), ...expected });
  });

  it('an edit copies its starting texts, so typing leaves them alone', () => {
    const state = run([startEdit, { type: 'editText', key: 'scenario', text: 'Другое.' }]);
    expect(start.scenario).toBe('В порту.');
    expect(state.edit?.start).toEqual(start);
  });
});

describe('saving an edit', () => {
  const theCard = card({ name: 'Mira', scenario: 'В порту.', personality: 'Тихая.' });
  const edit = (patch: Partial<EditState>): EditState => ({
    ...opened,
    lang: null,
    startName: 'Mira',
    name: 'Mira',
    ...patch,
  });

  it.each<[string, Partial<EditState>, ReturnType<typeof planSave>, boolean]>([
    ['an empty name is refused', { name: '  ' }, { kind: 'refuse', error: NAME_REQUIRED }, true],
    ['nothing changed closes the edit', {}, { kind: 'close' }, false],
    ['spaces around the same name change nothing', { name: ' Mira ' }, { kind: 'close' }, false],
    ['a new name is sent trimmed', { name: ' Ника ' }, { kind: 'save', fields: {}, name: 'Ника', lang: null }, true],
    [
      'a changed text goes under its path, the name stays ""',
      { lang: 'ru', texts: { ...start, personality: 'Громкая.' } },
      { kind: 'save', fields: { personality: 'Громкая.' }, name: '', lang: 'ru' },
      true,
    ],
  ])('%s', (_, patch, plan, unsaved) => {
    expect(planSave(theCard, edit(patch))).toEqual(plan);
    expect(hasUnsavedEdits(theCard, edit(patch))).toBe(unsaved);
  });

  it('no edit holds nothing unsaved', () => {
    expect(hasUnsavedEdits(theCard, null)).toBe(false);
  });
});
