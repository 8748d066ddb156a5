import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import QuickCreateDialog from '../src/screens/creator/QuickCreateDialog';
import { CROPPED, pickPhoto, quickDraft } from './creatorHelpers';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

vi.setConfig({ testTimeout: 20000 });

afterEach(() => vi.restoreAllMocks());

function setup(confirm = true) {
  const bridge = installFakeBridge();
  bridge.onShell('dialog_confirm', () => confirm);
  bridge.on('cancel_creator', () => null);
  const onClose = vi.fn();
  const onCreated = vi.fn();
  const view = render(<QuickCreateDialog onClose={onClose} onCreated={onCreated} />);
  return { bridge, onClose, onCreated, ...view };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement | HTMLTextAreaElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const calls = (bridge: FakeBridge, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);

/** Photo picked, analysis answered by `analysis`, brief typed. */
async function ready(bridge: FakeBridge, analysis: () => unknown) {
  bridge.on('analyze_photo', analysis);
  await pickPhoto();
  await waitFor(() => expect(screen.queryByText('Анализирую фото…')).toBeNull());
  type('Описание персонажа', '  соседка  ');
}

describe('QuickCreateDialog', () => {
  it('analyses the crop, creates under the waiting screen and saves the edited draft', async () => {
    const { bridge, onCreated } = setup();
    expect(button('Создать карточку').disabled).toBe(true);
    await ready(bridge, () => ({ appearance: 'Брюнетка', clothing: 'Свитер', age: 27 }));
    expect(calls(bridge, 'analyze_photo')[0].args).toEqual({ image: CROPPED });
    expect(screen.getByText('Что ИИ увидел на фото')).toBeTruthy();
    type('Примерный возраст', '300');
    expect(field('Примерный возраст').value).toBe('100');

    fireEvent.click(screen.getByRole('switch', { name: 'NSFW' }));
    const create = bridge.defer('quick_create_character');
    fireEvent.click(button('Создать карточку'));
    expect(await create.started).toEqual({
      brief: 'соседка',
      nsfw: true,
      analysis: { appearance: 'Брюнетка', clothing: 'Свитер', age: 100 },
    });
    screen.getByRole('dialog', { name: 'Идёт создание карточки' });
    expect(field('Описание персонажа').disabled).toBe(true);
    await act(async () => create.answer(quickDraft({ openings: [], firstMes: 'Привет' })));
    expect(screen.queryByRole('dialog', { name: 'Идёт создание карточки' })).toBeNull();

    // One "Начало" stage stands in for the missing openings.
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(['1Начало']);
    expect(screen.getByText('Начало истории · 1')).toBeTruthy();
    type('Начало · основное', ' Здравствуй ');
    type('Возраст', '-5');
    expect(field('Возраст').value).toBe('0');
    type('Возраст', '27.6');

    bridge.on('save_generated_character', () => ({ id: 'c9' }));
    fireEvent.click(button('Сохранить'));
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith('c9'));
    expect(calls(bridge, 'save_generated_character')[0].args.request).toEqual({
      name: 'Мира',
      age: 28,
      nsfw: true,
      gender: 'female',
      image: CROPPED,
      description: 'Соседка',
      personality: 'Дерзкая',
      scenario: 'Кухня',
      firstMes: ' Здравствуй ',
      alternateGreetings: [],
      tags: ['соседка'],
    });
  });

  it("a model's ages beyond 100 are shown, sent and saved as 100", async () => {
    const { bridge, onCreated } = setup();
    await ready(bridge, () => ({ appearance: 'a', clothing: 'c', age: 140 }));
    expect(field('Примерный возраст').value).toBe('100');
    bridge.on('quick_create_character', () => quickDraft({ age: 250 }));
    fireEvent.click(button('Создать карточку'));
    await screen.findByText('Черновик карточки');
    expect(calls(bridge, 'quick_create_character')[0].args.analysis).toMatchObject({ age: 100 });
    expect(field('Возраст').value).toBe('100');
    bridge.on('save_generated_character', () => ({ id: 'c9' }));
    fireEvent.click(button('Сохранить'));
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith('c9'));
    expect(calls(bridge, 'save_generated_character')[0].args.request).toMatchObject({ age: 100 });
  });

  it('a cancelled analysis leaves none and sends the blank one; a failed one shows its text and a blank editor', async () => {
    const { bridge } = setup();
    await ready(bridge, () => {
      throw 'Запрос отменён';
    });
    expect(screen.queryByText('Что ИИ увидел на фото')).toBeNull();
    expect(screen.queryByText(/отменён/)).toBeNull();
    bridge.on('quick_create_character', () => quickDraft());
    fireEvent.click(button('Создать карточку'));
    await screen.findByText('Черновик карточки');
    expect(calls(bridge, 'quick_create_character')[0].args.analysis).toEqual({ appearance: '', clothing: '', age: 25 });

    bridge.on('analyze_photo', () => {
      throw 'Сервис недоступен';
    });
    fireEvent.click(button('Заменить фото'));
    await pickPhoto();
    await screen.findByText('Сервис недоступен — можно поправить внешность и одежду вручную ниже.');
    expect(field('Внешность').value).toBe('');
    expect(field('Примерный возраст').value).toBe('25');
    // The draft survives a new photo.
    expect(screen.getByText('Черновик карточки')).toBeTruthy();
  });

  it('refine sends the hand edits, re-create replaces them; cancellation texts stay hidden, a save error shows', async () => {
    const { bridge } = setup();
    await ready(bridge, () => ({ appearance: 'a', clothing: 'c', age: 30 }));
    bridge.on('quick_create_character', () => quickDraft());
    fireEvent.click(button('Создать карточку'));
    await screen.findByText('Черновик карточки');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['1Кухня', '2Вариант 2']);
    type('Имя', 'Мирослава');
    expect(button('Уточнить').disabled).toBe(true);
    type('Что поправить?', ' дерзче ');

    const refine = bridge.defer('quick_refine_character');
    fireEvent.click(button('Уточнить'));
    const sent = await refine.started;
    expect(sent.instruction).toBe('дерзче');
    expect((sent.draft as { name: string }).name).toBe('Мирослава');
    // The waiting screen's cancel reaches the back end; the cancellation text is not shown.
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Идёт создание карточки' })).getByRole('button'));
    await waitFor(() => expect(calls(bridge, 'cancel_creator')).toHaveLength(1));
    await act(async () => refine.fail('Генерация отменена'));
    expect(screen.queryByText('Генерация отменена')).toBeNull();
    expect(field('Имя').value).toBe('Мирослава');

    fireEvent.click(button('Пересоздать'));
    await waitFor(() => expect(field('Имя').value).toBe('Мира'));

    bridge.on('save_generated_character', () => {
      throw 'Генерация отменена';
    });
    fireEvent.click(button('Сохранить'));
    await screen.findByText('Генерация отменена');
  });

  it('blank name or first opening blocks the save', async () => {
    const { bridge } = setup();
    await ready(bridge, () => ({ appearance: '', clothing: '', age: 0 }));
    bridge.on('quick_create_character', () => quickDraft());
    fireEvent.click(button('Создать карточку'));
    await screen.findByText('Черновик карточки');
    expect(button('Сохранить').disabled).toBe(false);
    type('Имя', '   ');
    expect(button('Сохранить').disabled).toBe(true);
    type('Имя', 'Мира');
    type('Кухня · основное', '  ');
    expect(button('Сохранить').disabled).toBe(true);
  });

  it('closes at once when empty, asks otherwise, and cancels a running request on close or unmount', async () => {
    const empty = setup();
    fireEvent.click(button('Закрыть быстрое создание'));
    await waitFor(() => expect(empty.onClose).toHaveBeenCalled());
    expect(empty.bridge.shellCalls.filter((c) => c.op === 'dialog_confirm')).toHaveLength(0);
    empty.unmount();

    const kept = setup(false);
    type('Описание персонажа', 'x');
    fireEvent.click(button('Закрыть быстрое создание'));
    await waitFor(() => expect(kept.bridge.shellCalls.some((c) => c.op === 'dialog_confirm')).toBe(true));
    expect(kept.bridge.shellCalls.find((c) => c.op === 'dialog_confirm')!.args).toEqual({
      message: 'Закрыть быстрое создание? Черновик не сохранится.',
      title: 'Закрыть быстрое создание',
      kind: 'warning',
      okLabel: 'Закрыть',
      cancelLabel: 'Продолжить',
    });
    expect(kept.onClose).not.toHaveBeenCalled();
    kept.unmount();

    const busy = setup();
    await ready(busy.bridge, () => ({ appearance: '', clothing: '', age: 0 }));
    const create = busy.bridge.defer('quick_create_character');
    fireEvent.click(button('Создать карточку'));
    await create.started;
    fireEvent.click(button('Закрыть быстрое создание'));
    await waitFor(() => expect(busy.onClose).toHaveBeenCalled());
    expect(calls(busy.bridge, 'cancel_creator')).toHaveLength(1);
    busy.unmount();

    const locked = setup();
    locked.bridge.defer('analyze_photo');
    await pickPhoto();
    await screen.findByText('Анализирую фото…');
    locked.unmount();
    await waitFor(() => expect(calls(locked.bridge, 'cancel_creator')).toHaveLength(1));
  });

  it('does nothing on close while saving', async () => {
    const { bridge, onClose } = setup();
    await ready(bridge, () => ({ appearance: '', clothing: '', age: 0 }));
    bridge.on('quick_create_character', () => quickDraft());
    fireEvent.click(button('Создать карточку'));
    await screen.findByText('Черновик карточки');
    const save = bridge.defer('save_generated_character');
    fireEvent.click(button('Сохранить'));
    await save.started;
    fireEvent.click(button('Закрыть быстрое создание'));
    await act(async () => {});
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.shellCalls.some((c) => c.op === 'dialog_confirm')).toBe(false);
  });
});
