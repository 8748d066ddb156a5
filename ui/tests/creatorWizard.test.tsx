import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FinalCharacter, PersonalityOption } from '../src/api/types';
import { freshDraft, restoreDraft, type WizardDraft } from '../src/lib/creatorDraft';
import CreatorWizard, { DRAFT_WRITE_DELAY_MS } from '../src/screens/creator/CreatorWizard';
import { CREATOR_DRAFT_KEY } from '../src/state/storage';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const DIRECTIONS = { story: ['any', 'romance'], character: ['any', 'bold'] };
const IMAGE = 'data:image/jpeg;base64,/9j/AAAA';

const variant = (title: string): PersonalityOption => ({
  title,
  personality: `${title}: характер`,
  behavior: 'b',
  style: 's',
  work: 'w',
  legend: 'l',
  intimate: '',
});
const finalCharacter = (extra: Partial<FinalCharacter> = {}): FinalCharacter => ({
  description: 'Описание',
  personality: 'Характер',
  scenario: 'Сценарий',
  openings: [
    { title: 'Офис', text: 'Привет' },
    { title: '', text: 'Снова ты' },
  ],
  firstMes: 'Привет',
  tags: ['офис'],
  ...extra,
});

/** A complete draft on a given step. */
const stored = (extra: Partial<WizardDraft> = {}): WizardDraft => ({
  ...freshDraft(),
  step: 4,
  image: IMAGE,
  analysis: { appearance: 'Брюнетка', clothing: 'Костюм', age: 30 },
  name: 'Мира',
  age: 30,
  relationHer: 'начальница',
  relationUser: 'коллега',
  maritalStatus: 'замужем',
  situation: 'Повышение',
  personalities: [variant('Дерзкая'), variant('Тихая')],
  selectedPersonality: 0,
  final: finalCharacter(),
  ...extra,
});

describe('restoring the stored draft', () => {
  const base = stored();
  const restore = (value: unknown) => restoreDraft(typeof value === 'string' ? value : JSON.stringify(value), DIRECTIONS);
  it.each<[string, unknown, Partial<WizardDraft> | 'fresh']>([
    ['nothing stored', null, 'fresh'],
    ['not JSON', '{oops', 'fresh'],
    ['not an object', [1, 2], 'fresh'],
    ['step 0', { ...base, step: 0 }, 'fresh'],
    ['no step', { ...base, step: undefined }, 'fresh'],
    ['step "x"', { ...base, step: 'x' }, { step: 1 }],
    ['step "2"', { ...base, step: '2' }, { step: 2 }],
    ['step 9', { ...base, step: 9 }, { step: 4 }],
    ['age 25.5', { ...base, age: 25.5 }, { age: 26 }],
    ['age 300', { ...base, age: 300 }, { age: 100 }],
    ['age "x"', { ...base, age: 'x' }, { age: 25 }],
    ['age "40", read as the text step is', { ...base, age: '40' }, { age: 40 }],
    ['analysis age "31"', { ...base, analysis: { appearance: 'a', clothing: 'c', age: '31' } }, { analysis: { appearance: 'a', clothing: 'c', age: 31 } }],
    ['gender "Male"', { ...base, gender: 'Male' }, { gender: 'female' }],
    ['personality index out of range', { ...base, selectedPersonality: 2 }, { selectedPersonality: null }],
    ['fractional personality index', { ...base, selectedPersonality: 0.5 }, { selectedPersonality: null }],
    ['analysis without texts', { ...base, analysis: { appearance: 1, clothing: 'c', age: 3 } }, { analysis: null }],
    ['analysis with a wild age', { ...base, analysis: { appearance: 'a', clothing: 'c', age: 900 } }, { analysis: { appearance: 'a', clothing: 'c', age: 100 } }],
    ['name of the wrong type', { ...base, name: 5 }, { name: '' }],
    ['unknown direction', { ...base, storyDirection: 'weird' }, { storyDirection: 'any' }],
    ['final without stages', { ...base, final: { ...finalCharacter(), openings: [], firstMes: 'Hi' } }, { final: finalCharacter({ openings: [{ title: 'Начало', text: 'Hi' }], firstMes: 'Hi' }) }],
    ['final with a null text', { ...base, final: { ...finalCharacter(), scenario: null } }, { final: null }],
  ])('%s', (_name, value, expected) => {
    const out = restore(value);
    if (expected === 'fresh') expect(out).toEqual(freshDraft());
    else expect(out).toEqual({ ...base, ...expected });
  });
});

vi.setConfig({ testTimeout: 20000 });

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
  bridge.on('cancel_creator', () => null);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const storedNow = () => JSON.parse(localStorage.getItem(CREATOR_DRAFT_KEY)!);
const flush = () => act(async () => {});

function open(draft?: WizardDraft) {
  if (draft) localStorage.setItem(CREATOR_DRAFT_KEY, JSON.stringify(draft));
  const onClose = vi.fn();
  const onCreated = vi.fn();
  const view = render(<CreatorWizard onClose={onClose} onCreated={onCreated} />);
  return { onClose, onCreated, ...view };
}

describe('CreatorWizard', () => {
  it('writes the 18 items 250 ms after the last change, from the first display, and retries without the photo', () => {
    vi.useFakeTimers();
    open();
    act(() => vi.advanceTimersByTime(DRAFT_WRITE_DELAY_MS));
    expect(Object.keys(storedNow())).toEqual([
      'step', 'image', 'analysis', 'name', 'age', 'nsfw', 'gender', 'brief', 'relationHer', 'relationUser',
      'maritalStatus', 'storyDirection', 'situations', 'situation', 'characterDirection', 'personalities',
      'selectedPersonality', 'final',
    ]);
    type('Имя персонажа', 'Ми');
    act(() => vi.advanceTimersByTime(200));
    type('Имя персонажа', 'Мира');
    act(() => vi.advanceTimersByTime(200));
    expect(storedNow().name).toBe('');
    act(() => vi.advanceTimersByTime(50));
    expect(storedNow().name).toBe('Мира');

    // A photo beyond the quota: the second write goes without it.
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    type('Имя персонажа', 'Мирослава');
    act(() => vi.advanceTimersByTime(DRAFT_WRITE_DELAY_MS));
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(JSON.parse(setItem.mock.calls[1][1] as string).image).toBeNull();
  });

  it('resumes on the stored step; each context change drops the final character', async () => {
    open(stored());
    expect(screen.getByText('Начало истории · 4 момента')).toBeTruthy();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['1Офис', '2Этап 2']);
    fireEvent.click(button('Назад'));
    fireEvent.click(button('Назад'));
    fireEvent.click(button('Назад'));
    type('Имя персонажа', 'Мирослава');
    fireEvent.click(button('Далее'));
    fireEvent.click(button('Далее'));
    fireEvent.click(button('Далее'));
    expect(screen.getByText('Всё готово. Сгенерируйте карточку и четыре момента начала истории.')).toBeTruthy();
    expect(button('Сгенерировать')).toBeTruthy();
  });

  it.each<[string, (step: () => void) => void]>([
    ['a new story direction', () => fireEvent.click(button('Романтика'))],
    ['a new situation', () => type('Ситуация', 'Другая')],
    ['the NSFW switch', () => fireEvent.click(screen.getByRole('switch', { name: 'NSFW' }))],
    ['selecting another variant', () => fireEvent.click(button(/Тихая/))],
    ['editing the selected variant', () => type('Легенда', 'Новая')],
  ])('%s drops the final character', (_name, change) => {
    const stepOf: Record<string, number> = { 'a new story direction': 2, 'a new situation': 2, 'the NSFW switch': 1 };
    const draft = stored({ step: stepOf[_name] ?? 3 });
    open(draft);
    change(() => {});
    while (screen.queryByRole('button', { name: 'Далее' })) fireEvent.click(button('Далее'));
    expect(screen.getByText('Всё готово. Сгенерируйте карточку и четыре момента начала истории.')).toBeTruthy();
  });

  it('switching the gender empties the relations and changes their labels', () => {
    open(stored({ step: 1 }));
    fireEvent.click(button('Мужчина'));
    fireEvent.click(button('Далее'));
    expect((screen.getByLabelText('Кто он для вас') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Кто вы для него') as HTMLInputElement).placeholder).toBe('Например: коллега');
    expect((screen.getByLabelText('Семейное положение') as HTMLInputElement).placeholder).toBe('Например: женат');
    expect(button('Далее').disabled).toBe(true);
  });

  it('step checks: a photo, a name and no analysis running; situations select the first, an empty answer blocks', async () => {
    open();
    expect(button('Далее').disabled).toBe(true);
    localStorage.clear();
    const analysis = bridge.defer('analyze_photo');
    const { pickPhoto } = await import('./creatorHelpers');
    await pickPhoto();
    await analysis.started;
    type('Имя персонажа', 'Мира');
    expect(button('Далее').disabled).toBe(true);
    await act(async () => analysis.answer({ appearance: 'Брюнетка', clothing: '', age: 140 }));
    expect(screen.getByLabelText('Возраст 100')).toBeTruthy();
    expect(screen.getByText('Одежда не определена.')).toBeTruthy();
    fireEvent.click(button('Далее'));

    bridge.on('suggest_relations', () => ({ her: 'начальница', user: 'коллега', marital: 'замужем' }));
    fireEvent.click(button('Предложить'));
    await flush();
    bridge.on('suggest_situations', () => ({ situations: ['Лифт', 'Офис'] }));
    fireEvent.click(button('Сгенерировать 4'));
    await flush();
    const sent = bridge.calls.find((c) => c.cmd === 'suggest_situations')!.args.context as Record<string, unknown>;
    expect(sent).toMatchObject({ name: 'Мира', age: 100, appearance: 'Брюнетка', relationHer: 'начальница', situation: '' });
    expect((screen.getByLabelText('Ситуация') as HTMLTextAreaElement).value).toBe('Лифт');
    expect(button('Далее').disabled).toBe(false);
    bridge.on('suggest_situations', () => ({ situations: [] }));
    fireEvent.click(button('Сгенерировать 4'));
    await flush();
    expect(button('Далее').disabled).toBe(true);
  });

  it('saves, removes the draft and never writes it back', async () => {
    vi.useFakeTimers();
    const { onCreated } = open(stored());
    bridge.on('save_generated_character', () => ({ id: 'c7' }));
    type('Офис · основное', 'Здравствуй');
    fireEvent.click(button('Сохранить персонажа'));
    await act(async () => {});
    expect(onCreated).toHaveBeenCalledWith('c7');
    expect(bridge.calls.find((c) => c.cmd === 'save_generated_character')!.args.request).toEqual({
      name: 'Мира',
      age: 30,
      nsfw: false,
      gender: 'female',
      image: IMAGE,
      description: 'Описание',
      personality: 'Характер',
      scenario: 'Сценарий',
      firstMes: 'Здравствуй',
      alternateGreetings: ['Снова ты'],
      tags: ['офис'],
    });
    act(() => vi.advanceTimersByTime(1000));
    expect(localStorage.getItem(CREATOR_DRAFT_KEY)).toBeNull();
  });

  it('start over and close ask first; closing on step 1 without a photo does not', async () => {
    let answer = false;
    bridge.onShell('dialog_confirm', () => answer);
    const first = open(stored({ step: 3 }));
    fireEvent.click(button('Начать создание заново'));
    await flush();
    expect(bridge.shellCalls.at(-1)!.args).toEqual({
      message: 'Начать создание заново? Текущий черновик будет удалён.',
      title: 'Начать заново',
      kind: 'warning',
      okLabel: 'Начать заново',
      cancelLabel: 'Отмена',
    });
    expect(screen.getByText('Характер', { selector: 'h2' })).toBeTruthy();
    fireEvent.click(button('Закрыть'));
    await flush();
    expect(bridge.shellCalls.at(-1)!.args.message).toBe(
      'Закрыть создание персонажа? Черновик сохранится, и вы сможете продолжить позже.',
    );
    expect(first.onClose).not.toHaveBeenCalled();
    answer = true;
    fireEvent.click(button('Начать создание заново'));
    await flush();
    expect(screen.getByText('Основа', { selector: 'h2' })).toBeTruthy();
    expect(localStorage.getItem(CREATOR_DRAFT_KEY)).toBeNull();
    const asked = bridge.shellCalls.length;
    fireEvent.click(button('Закрыть'));
    await flush();
    expect(first.onClose).toHaveBeenCalled();
    expect(bridge.shellCalls).toHaveLength(asked);
  });

  it('a model failure shows its text, a cancellation does not; closing during a request cancels it', async () => {
    bridge.onShell('dialog_confirm', () => true);
    const { onClose } = open(stored({ step: 3, final: null }));
    bridge.on('suggest_personalities', () => {
      throw 'Ошибка сети';
    });
    fireEvent.click(button('Ещё 4'));
    await screen.findByText('Ошибка сети');
    bridge.on('suggest_personalities', () => {
      throw 'Запрос отменён';
    });
    fireEvent.click(button('Ещё 4'));
    await flush();
    expect(screen.queryByText(/Ошибка сети|отменён/)).toBeNull();
    const held = bridge.defer('suggest_personalities');
    fireEvent.click(button('Ещё 4'));
    await held.started;
    expect(button('Назад').disabled).toBe(true);
    fireEvent.click(button('Закрыть'));
    await flush();
    expect(bridge.calls.filter((c) => c.cmd === 'cancel_creator')).toHaveLength(1);
    expect(onClose).toHaveBeenCalled();
  });
});
