import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SettingsWithKey } from '../src/api/types';
import { RECOMMENDED_MODELS } from '../src/lib/models';
import SettingsDialog, { type SettingsDialogProps } from '../src/screens/settings/SettingsDialog';
import * as T from '../src/texts/settings';
import { modelUseTyped } from '../src/texts/models';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { stored } from './settingsFixture';

// A loaded machine renders slowly; waiting longer costs nothing when it is not.
configure({ asyncUtilTimeout: 5000 });

const [FAST, WARM] = RECOMMENDED_MODELS;
const STYLE = '## Стиль\nПиши живо.';


function props() {
  return {
    models: [{ id: 'a/one', ownedBy: '' }],
    modelsLoading: false as boolean,
    pinEnabled: false as boolean,
    onClose: vi.fn<() => void>(),
    onSave: vi.fn<(settings: SettingsWithKey, key: string | null) => Promise<void>>(async () => {}),
    onRefreshModels: vi.fn<() => void>(),
    onDeleteAllCharacters: vi.fn<() => Promise<void>>(async () => {}),
    onDeleteAllChats: vi.fn<() => Promise<void>>(async () => {}),
    onDeleteAllSettings: vi.fn<() => Promise<void>>(async () => {}),
    onPinChanged: vi.fn<(enabled: boolean) => void>(),
    onLockNow: vi.fn<() => void>(),
  } satisfies Omit<SettingsDialogProps, 'settings'>;
}

function open(overrides: Partial<SettingsWithKey> = {}, p = props()) {
  render(<SettingsDialog settings={{ ...stored, ...overrides }} {...p} />);
  return p;
}

const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const preset = (title: string) => screen.getByRole('radio', { name: new RegExp(title) });
const save = () => fireEvent.click(screen.getByRole('button', { name: T.SAVE }));
const footer = () => document.querySelector('.settings-footer-error')!.textContent;
const savedDraft = (p: ReturnType<typeof props>) => p.onSave.mock.calls[0][0] as SettingsWithKey;

describe('settings dialog', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    bridge.on('default_prompts', () => ({ rules: '', voice: '', style: STYLE }));
  });

  it.each([
    ['both models blank: the default for both, its preset marked', '', '', FAST.id, FAST.id, FAST.title],
    ['a blank chat model takes the translation model', '', WARM.id, WARM.id, WARM.id, WARM.title],
    ['a blank translation model takes the trimmed chat model', ` ${WARM.id} `, ' ', ` ${WARM.id} `, WARM.id, null],
    ['two different models: no preset', 'x/chat', 'y/tr', 'x/chat', 'y/tr', null],
  ])('%s', async (_, chatModel, translationModel, wantChat, wantTranslation, marked) => {
    const p = open({ chatModel, translationModel });
    for (const m of RECOMMENDED_MODELS) {
      expect(preset(m.title).getAttribute('aria-checked')).toBe(String(m.title === marked));
    }
    expect(screen.queryByText(T.CUSTOM_MODEL_NOTE) !== null).toBe(marked === null);
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalled());
    expect(savedDraft(p)).toMatchObject({ chatModel: wantChat, translationModel: wantTranslation });
  });

  it('a chat model of its own unmarks the preset; a preset card sets both models', async () => {
    const user = userEvent.setup();
    const p = open();
    tab(T.TAB_ADVANCED);
    await user.click(screen.getByLabelText(T.CHAT_MODEL));
    await user.keyboard('my/model ');
    fireEvent.mouseDown(screen.getByText(modelUseTyped('my/model')));
    expect((screen.getByLabelText(T.CHAT_MODEL) as HTMLInputElement).value).toBe('my/model');
    tab(T.TAB_BASIC);
    expect(screen.getByText(T.CUSTOM_MODEL_NOTE)).toBeTruthy();
    expect(RECOMMENDED_MODELS.some((m) => preset(m.title).getAttribute('aria-checked') === 'true')).toBe(false);

    fireEvent.click(preset(WARM.title));
    expect(preset(WARM.title).getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByText(T.CUSTOM_MODEL_NOTE)).toBeNull();
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalled());
    expect(savedDraft(p)).toMatchObject({ chatModel: WARM.id, translationModel: WARM.id });
  });

  it('refuses to save without any key and sends nothing; a typed key goes to the save trimmed', async () => {
    const p = open({ hasApiKey: false, userName: 'Ада' });
    expect(document.activeElement).toBe(screen.getByLabelText(T.API_KEY_LABEL));
    expect(screen.getByPlaceholderText(T.KEY_PLACEHOLDER_EMPTY)).toBeTruthy();
    save();
    expect(footer()).toBe(T.SAVE_WITHOUT_KEY);
    expect(p.onSave).not.toHaveBeenCalled();
    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toEqual(['default_prompts']));

    fireEvent.change(screen.getByLabelText(T.API_KEY_LABEL), { target: { value: '  sk-new  ' } });
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalledTimes(1));
    expect(p.onSave.mock.calls[0][1]).toBe('sk-new');
    expect(savedDraft(p)).toMatchObject({ hasApiKey: true, userName: 'Ада', maxTokens: 900, theme: 'system' });
    expect(footer()).toBe('');
  });

  it('tests the key against the address being edited, and names its host', async () => {
    bridge.on('test_api_key', (args) => {
      if (args.key === 'bad') throw 'Неверный API-ключ nano-gpt (HTTP 401): Invalid key';
      return 'Ключ работает';
    });
    open({ chatModel: 'm/chat' });
    expect(screen.getByText('nano-gpt.com')).toBeTruthy();
    expect(screen.queryByText(T.UNENCRYPTED_WARNING)).toBeNull();

    tab(T.TAB_ADVANCED);
    fireEvent.change(screen.getByLabelText(T.API_ADDRESS), { target: { value: 'http://192.168.1.20:5000/v1' } });
    expect(screen.getByText(T.UNENCRYPTED_WARNING)).toBeTruthy();
    tab(T.TAB_BASIC);
    expect(screen.getByText('192.168.1.20')).toBeTruthy();
    expect(screen.getByText(T.UNENCRYPTED_WARNING)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: T.TEST_KEY }));
    expect(await screen.findByText('Ключ работает')).toBeTruthy();
    fireEvent.change(screen.getByLabelText(T.API_KEY_LABEL), { target: { value: ' bad ' } });
    fireEvent.click(screen.getByRole('button', { name: T.TEST_KEY }));
    expect(await screen.findByText('Неверный API-ключ nano-gpt (HTTP 401): Invalid key')).toBeTruthy();
    const tests = bridge.calls.filter((c) => c.cmd === 'test_api_key').map((c) => c.args);
    expect(tests).toEqual([
      { key: null, model: 'm/chat', baseUrl: 'http://192.168.1.20:5000/v1' },
      { key: 'bad', model: 'm/chat', baseUrl: 'http://192.168.1.20:5000/v1' },
    ]);
  });

  it('cannot test without a typed or stored key', () => {
    open({ hasApiKey: false });
    expect(screen.getByRole('button', { name: T.TEST_KEY })).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByLabelText(T.API_KEY_LABEL), { target: { value: 'k' } });
    expect(screen.getByRole('button', { name: T.TEST_KEY })).toHaveProperty('disabled', false);
  });

  it('stays open while saving, shows the failure in the footer, and keeps what was typed', async () => {
    let fail!: (e: unknown) => void;
    const p = props();
    p.onSave.mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    open({}, p);
    fireEvent.change(screen.getByLabelText(T.USER_NAME), { target: { value: 'Ада' } });
    save();
    expect(screen.getByRole('button', { name: T.SAVE })).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.overlay')!);
    fireEvent.click(screen.getByRole('button', { name: T.CLOSE }));
    expect(screen.getByRole('button', { name: T.CANCEL })).toHaveProperty('disabled', true);
    expect(p.onClose).not.toHaveBeenCalled();

    await act(async () => fail('Неверный API-ключ nano-gpt (HTTP 401): Invalid key'));
    expect(footer()).toBe('Неверный API-ключ nano-gpt (HTTP 401): Invalid key');
    expect((screen.getByLabelText(T.USER_NAME) as HTMLInputElement).value).toBe('Ада');
    // Escape closes it again once nothing runs, without saving.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onClose).toHaveBeenCalledTimes(1);
    expect(p.onSave).toHaveBeenCalledTimes(1);
  });

  it('opens every tab at its top, wherever the previous one was scrolled', () => {
    open();
    for (const [from, to] of [
      [T.TAB_BASIC, T.TAB_PROMPT],
      [T.TAB_PROMPT, T.TAB_ADVANCED],
      [T.TAB_ADVANCED, T.TAB_DATA],
    ]) {
      tab(from);
      screen.getByRole('tabpanel').scrollTop = 400;
      tab(to);
      expect(screen.getByRole('tabpanel').scrollTop).toBe(0);
    }
  });

  it('closes on the overlay and the close button without saving', () => {
    const p = open();
    fireEvent.mouseDown(screen.getByRole('dialog')); // a press inside the window is no close
    expect(p.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.overlay')!);
    fireEvent.click(screen.getByRole('button', { name: T.CLOSE }));
    fireEvent.click(screen.getByRole('button', { name: T.CANCEL }));
    expect(p.onClose).toHaveBeenCalledTimes(3);
    expect(p.onSave).not.toHaveBeenCalled();
  });

  it('resets and restores the prompt blocks', async () => {
    const p = open({ promptRules: 'правила', promptVoice: 'голос', promptStyle: 'мой стиль' });
    tab(T.TAB_PROMPT);
    const restore = screen.getByRole('button', { name: T.RESTORE_DEFAULTS });
    await waitFor(() => expect(restore).toHaveProperty('disabled', false));
    const block = (label: string) => (screen.getByLabelText(label) as HTMLTextAreaElement).value;

    fireEvent.click(screen.getByRole('button', { name: T.RESET_PREFIX + T.RESET_STYLE }));
    expect([block(T.PROMPT_RULES), block(T.PROMPT_VOICE), block(T.PROMPT_STYLE)]).toEqual(['правила', 'голос', '']);
    fireEvent.click(screen.getByRole('button', { name: T.RESET_PREFIX + T.RESET_RULES }));
    fireEvent.click(screen.getByRole('button', { name: T.RESET_PREFIX + T.RESET_VOICE }));
    expect([block(T.PROMPT_RULES), block(T.PROMPT_VOICE)]).toEqual(['', '']);
    fireEvent.change(screen.getByLabelText(T.PROMPT_RULES), { target: { value: 'новые' } });
    fireEvent.click(restore);
    expect([block(T.PROMPT_RULES), block(T.PROMPT_VOICE), block(T.PROMPT_STYLE)]).toEqual(['', '', STYLE]);
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalled());
    expect(savedDraft(p)).toMatchObject({ promptRules: '', promptVoice: '', promptStyle: STYLE });
  });

  it('leaves "Вернуть по умолчанию" disabled when the default prompts fail', async () => {
    bridge.on('default_prompts', () => {
      throw 'нет';
    });
    open();
    tab(T.TAB_PROMPT);
    await waitFor(() => expect(bridge.calls.length).toBe(1));
    expect(screen.getByRole('button', { name: T.RESTORE_DEFAULTS })).toHaveProperty('disabled', true);
  });

  it('edits temperature (two decimals), reply length, language and telemetry into the draft', async () => {
    const p = open({ temperature: 1 });
    fireEvent.change(screen.getByLabelText(T.CARD_LANGUAGE), { target: { value: 'ja' } });
    fireEvent.click(screen.getByRole('switch', { name: T.TELEMETRY }));
    tab(T.TAB_ADVANCED);
    expect(screen.getByText('1.00')).toBeTruthy();
    fireEvent.change(screen.getByRole('slider'), { target: { value: '0.35' } });
    expect(screen.getByText('0.35')).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'Без ограничений' }));
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalled());
    expect(savedDraft(p)).toMatchObject({
      temperature: 0.35,
      defaultReplyLength: 'unlimited',
      targetLang: 'ja',
      telemetryEnabled: false,
    });
  });

  it.each([
    [T.DELETE_CHARACTERS, T.DELETE_CHARACTERS_QUESTION, 'onDeleteAllCharacters'],
    [T.DELETE_CHATS, T.DELETE_CHATS_QUESTION, 'onDeleteAllChats'],
    [T.DELETE_SETTINGS, T.DELETE_SETTINGS_QUESTION, 'onDeleteAllSettings'],
  ] as const)('"%s" asks first, then runs its deletion', async (button, question, action) => {
    let answer = false;
    bridge.onShell('dialog_confirm', () => answer);
    let finish!: (e?: unknown) => void;
    const p = props();
    p[action].mockImplementation(() => new Promise<void>((resolve, reject) => (finish = (e) => (e ? reject(e) : resolve()))));
    open({}, p);
    tab(T.TAB_DATA);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(bridge.shellCalls.length).toBe(1));
    expect(bridge.shellCalls[0]).toEqual({
      op: 'dialog_confirm',
      args: { message: question, title: T.DELETE_TITLE, kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' },
    });
    expect(p[action]).not.toHaveBeenCalled();

    answer = true;
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(p[action]).toHaveBeenCalledTimes(1));
    for (const name of [T.DELETE_CHARACTERS, T.DELETE_CHATS, T.DELETE_SETTINGS]) {
      expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
    }
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onClose).not.toHaveBeenCalled();
    await act(async () => finish('Не удалось открыть базу данных: disk I/O error'));
    expect(footer()).toBe('Не удалось открыть базу данных: disk I/O error');
    expect(screen.getByRole('button', { name: button })).toHaveProperty('disabled', false);
    for (const other of ['onDeleteAllCharacters', 'onDeleteAllChats', 'onDeleteAllSettings'] as const) {
      if (other !== action) expect(p[other]).not.toHaveBeenCalled();
    }
  });

  it('passes the draft auto-lock time and the PIN callbacks to the security tab', async () => {
    const p = open({ lockAutoMinutes: 15 }, { ...props(), pinEnabled: true });
    tab(T.TAB_SECURITY);
    const select = screen.getByLabelText(T.AUTO_LOCK) as HTMLSelectElement;
    expect(select.value).toBe('15');
    fireEvent.change(select, { target: { value: '1' } });
    fireEvent.click(screen.getByRole('button', { name: T.LOCK_NOW }));
    expect(p.onLockNow).toHaveBeenCalled();
    save();
    await waitFor(() => expect(p.onSave).toHaveBeenCalled());
    expect(savedDraft(p).lockAutoMinutes).toBe(1);
  });
});
