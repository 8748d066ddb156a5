import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { AiEditDraft, CharacterDetail } from '../src/api/types';
import AiEditDialog, { aiEditChanged } from '../src/screens/creator/AiEditDialog';
import { installFakeBridge } from './fakeBridge';

const draft = (extra: Partial<AiEditDraft> = {}): AiEditDraft => ({
  name: 'Мира',
  age: 27,
  gender: 'female',
  description: 'Соседка',
  personality: 'Дерзкая',
  scenario: 'Кухня',
  openings: [{ title: 'Кухня', text: 'Привет' }],
  firstMes: 'Привет',
  tags: [],
  ...extra,
});
const detail = { id: 'c1', nsfw: true } as unknown as CharacterDetail;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

function open(start: () => unknown, confirm = false) {
  const bridge = installFakeBridge();
  bridge.on('character_ai_edit_start', start);
  bridge.on('cancel_creator', () => null);
  bridge.onShell('dialog_confirm', () => confirm);
  const onClose = vi.fn();
  const onApplied = vi.fn();
  const view = render(<AiEditDialog detail={detail} onClose={onClose} onApplied={onApplied} />);
  return { bridge, onClose, onApplied, ...view };
}

describe('AiEditDialog', () => {
  it.each<[string, AiEditDraft | null, AiEditDraft | null, string, boolean]>([
    ['nothing loaded', null, null, 'x', false],
    ['as loaded', draft(), draft(), '', false],
    ['only spaces typed', draft(), draft(), '   ', false],
    ['an instruction typed', draft(), draft(), 'дерзче', true],
    ['a field edited', draft({ name: 'Ира' }), draft(), '', true],
  ])('changed: %s', (_name, d, loaded, instruction, changed) => {
    expect(aiEditChanged(d, loaded, instruction)).toBe(changed);
  });

  it.each<[string, Partial<AiEditDraft>, boolean, boolean]>([
    ['neither', { age: null, gender: null }, false, false],
    ['no gender', { gender: null }, true, false],
  ])('a header without %s hides that field and shows the note', async (_n, extra, age, gender) => {
    open(() => draft(extra));
    await screen.findByText('Возраст и пол в этой карточке не заданы отдельно — ИИ их не изменит.');
    expect(screen.queryByLabelText('Возраст') !== null).toBe(age);
    expect(screen.queryByRole('group', { name: 'Пол' }) !== null).toBe(gender);
  });

  it("the age field keeps 0..100, for the model's proposal as for what is typed", async () => {
    const { bridge } = open(() => draft({ age: 180 }));
    const age = (await screen.findByLabelText('Возраст')) as HTMLInputElement;
    expect(age.value).toBe('100');
    type('Возраст', '300');
    expect(age.value).toBe('100');
    bridge.on('character_ai_edit_refine', () => draft({ age: 500 }));
    type('Что изменить?', 'старше');
    fireEvent.click(button('Уточнить'));
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === 'character_ai_edit_refine')).toBe(true));
    await waitFor(() => expect((screen.getByLabelText('Возраст') as HTMLInputElement).value).toBe('100'));
  });

  it('a refusal is shown in the error box and closes without asking', async () => {
    const { bridge, onClose } = open(() => {
      throw 'Эту карточку нельзя изменить с ИИ';
    });
    await screen.findByText('Эту карточку нельзя изменить с ИИ');
    expect(button('Сохранить изменения').disabled).toBe(true);
    fireEvent.click(button('Отмена'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.shellCalls).toHaveLength(0);
  });

  it('refines under the waiting screen, asks on close after it, and saves the one stage of a draft without openings', async () => {
    const { bridge, onClose, onApplied } = open(() => draft({ openings: [], firstMes: 'Привет' }));
    await screen.findByText('Начало истории · 1');
    type('Что изменить?', ' дерзче ');
    const refine = bridge.defer('character_ai_edit_refine');
    fireEvent.click(button('Уточнить'));
    expect(await refine.started).toEqual({ nsfw: true, draft: draft({ openings: [], firstMes: 'Привет' }), instruction: 'дерзче' });
    screen.getByRole('dialog', { name: 'Идёт создание карточки' });
    await act(async () => refine.answer(draft({ openings: [], firstMes: 'Ну привет', name: 'Мира' })));
    expect((screen.getByLabelText('Начало · основное') as HTMLTextAreaElement).value).toBe('Ну привет');

    fireEvent.click(button('Закрыть изменение персонажа'));
    await waitFor(() => expect(bridge.shellCalls).toHaveLength(1));
    expect(bridge.shellCalls[0].args).toMatchObject({
      message: 'Закрыть редактирование? Изменения не сохранятся.',
      title: 'Закрыть изменение персонажа',
    });
    expect(onClose).not.toHaveBeenCalled();

    bridge.on('apply_character_ai_edit', () => null);
    fireEvent.click(button('Сохранить изменения'));
    await waitFor(() => expect(onApplied).toHaveBeenCalled());
    expect(bridge.calls.find((c) => c.cmd === 'apply_character_ai_edit')!.args).toEqual({
      id: 'c1',
      draft: draft({ openings: [{ title: 'Начало', text: 'Ну привет' }], firstMes: 'Ну привет' }),
    });
  });

  it('drops a late start answer after closing, and cancels a refinement when removed', async () => {
    const bridge = installFakeBridge();
    bridge.on('cancel_creator', () => null);
    const start = bridge.defer('character_ai_edit_start');
    const onClose = vi.fn();
    const view = render(<AiEditDialog detail={detail} onClose={onClose} onApplied={vi.fn()} />);
    await start.started;
    fireEvent.click(button('Закрыть изменение персонажа'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    await act(async () => start.answer(draft()));
    expect(screen.queryByLabelText('Имя')).toBeNull();
    view.unmount();

    const second = open(() => draft());
    await screen.findByLabelText('Имя');
    type('Что изменить?', 'x');
    const refine = second.bridge.defer('character_ai_edit_refine');
    fireEvent.click(button('Уточнить'));
    await refine.started;
    second.unmount();
    await waitFor(() => expect(second.bridge.calls.filter((c) => c.cmd === 'cancel_creator')).toHaveLength(1));
  });
});
