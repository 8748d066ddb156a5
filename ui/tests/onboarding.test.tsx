import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CharacterSummary, ImportOutcome, SettingsWithKey } from '../src/api/types';
import { RECOMMENDED_MODELS } from '../src/lib/models';
import Onboarding, { KEY_TEST_TIMEOUT_MS } from '../src/screens/onboarding/Onboarding';
import * as T from '../src/texts/onboarding';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { stored } from './settingsFixture';

// A loaded machine renders slowly; waiting longer costs nothing when it is not.
configure({ asyncUtilTimeout: 5000 });

const RECOMMENDED = RECOMMENDED_MODELS.map((m) => m.id);
const fresh: SettingsWithKey = { ...stored, hasApiKey: false };

const character = (id: string) => ({ id, name: id }) as CharacterSummary;
const outcome = (fileName: string, c: CharacterSummary | null, error: string | null = null, duplicate = false) =>
  ({ fileName, character: c, duplicate, error }) as ImportOutcome;

function open(settings: Partial<SettingsWithKey> = {}) {
  const onFinish = vi.fn();
  render(<Onboarding settings={{ ...fresh, ...settings }} onFinish={onFinish} />);
  return onFinish;
}

const keyField = () => screen.getByLabelText(T.KEY_BLOCK_TITLE) as HTMLInputElement;
const typeKey = (key: string) => fireEvent.change(keyField(), { target: { value: key } });
const connect = () => fireEvent.click(screen.getByRole('button', { name: T.CONNECT }));
const alertText = () => screen.getByRole('alert').textContent;
const tested = (bridge: FakeBridge) => bridge.calls.filter((c) => c.cmd === 'test_api_key').map((c) => c.args.model);
const saved = (bridge: FakeBridge) => bridge.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);

describe('onboarding: the key', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    bridge.on('set_api_key', () => null);
    bridge.on('save_settings', () => null);
  });

  it('stores the key, tries the candidates in order and keeps the first that answers for both models', async () => {
    const answering = RECOMMENDED[1];
    bridge.on('test_api_key', (args) => {
      if (args.model !== answering) throw 'Модель вернула пустой ответ';
      return 'Ключ работает';
    });
    open({ chatModel: ' old/chat ', translationModel: RECOMMENDED[0] });
    expect(document.activeElement).toBe(keyField());
    typeKey('  sk-1  ');
    fireEvent.keyDown(keyField(), { key: 'Enter' });
    fireEvent.submit(keyField().form!);
    await screen.findByText(T.PROFILE_TITLE);
    expect(bridge.calls[0]).toEqual({ cmd: 'set_api_key', args: { key: 'sk-1' } });
    expect(tested(bridge)).toEqual(['old/chat', RECOMMENDED[0], RECOMMENDED[1]]);
    expect(bridge.calls.filter((c) => c.cmd === 'test_api_key').every((c) => c.args.key === 'sk-1')).toBe(true);
    expect(saved(bridge)).toEqual([
      expect.objectContaining({ chatModel: answering, translationModel: answering, userName: 'Пользователь' }),
    ]);
    expect(saved(bridge)[0]).not.toHaveProperty('hasApiKey');
    expect(screen.getByText(T.stepOf(2))).toBeTruthy();
    expect(document.querySelector('.onboarding-step.done svg')).toBeTruthy(); // the check mark on "Ключ"
    expect(document.querySelector('[aria-current="step"]')!.textContent).toBe('2' + T.STEP_NAMES[1]);
  });

  it.each([
    ['a wrong key, on every candidate', 'Неверный API-ключ nano-gpt (HTTP 401): Invalid key', T.KEY_REJECTED],
    ['no connection', 'Нет соединения с nano-gpt: Could not connect to server', T.NO_CONNECTION],
    ['a model that answers nothing', 'Модель вернула пустой ответ', T.MODEL_SILENT],
    ['no funds', 'На балансе nano-gpt недостаточно средств (HTTP 402): no funds', T.CONNECT_FAILED],
  ])('%s shows only the classified text', async (_, failure, shown) => {
    bridge.on('test_api_key', () => {
      throw failure;
    });
    open({ chatModel: RECOMMENDED[2] });
    typeKey('sk-bad');
    connect();
    await waitFor(() => expect(alertText()).toBe(shown));
    expect(tested(bridge)).toEqual([RECOMMENDED[2], RECOMMENDED[0], RECOMMENDED[1]]); // each id once
    expect(screen.queryByText(failure)).toBeNull();
    expect(keyField().getAttribute('aria-invalid')).toBe('true');
    expect(saved(bridge)).toEqual([]);
    expect(screen.getByRole('button', { name: T.CONNECT })).toHaveProperty('disabled', false);
  });

  it.each([
    'Keychain недоступен: no secret service',
    'Не удалось сохранить ключ в Keychain: коллекция заблокирована',
  ])('asks for a key before sending anything, and shows a failure to store it as it came: %s', async (failure) => {
    bridge.on('set_api_key', () => {
      throw failure;
    });
    open();
    connect();
    expect(alertText()).toBe(T.KEY_MISSING);
    expect(bridge.calls).toEqual([]);
    typeKey('k');
    connect();
    await waitFor(() => expect(alertText()).toBe(failure));
    expect(tested(bridge)).toEqual([]);
    expect(screen.getByRole('button', { name: T.CONNECT })).toHaveProperty('disabled', false);
  });

  it('gives up on a test that never answers after a minute, as no connection', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const first = bridge.defer('test_api_key');
      open();
      typeKey('sk-1');
      connect();
      await first.started;
      expect(screen.getByRole('button', { name: T.CONNECTING })).toHaveProperty('disabled', true);
      await act(() => vi.advanceTimersByTimeAsync(KEY_TEST_TIMEOUT_MS));
      expect(alertText()).toBe(T.NO_CONNECTION);
      expect(tested(bridge)).toEqual([RECOMMENDED[0]]);
      expect(screen.getByRole('button', { name: T.CONNECT })).toHaveProperty('disabled', false);
      first.answer('Ключ работает'); // the late answer changes nothing
      await act(() => vi.advanceTimersByTimeAsync(10));
      expect(screen.queryByText(T.PROFILE_TITLE)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('pastes the trimmed clipboard text, and says when the clipboard is empty or unreadable', async () => {
    let clip: () => unknown = () => '   ';
    bridge.onShell('clipboard_read_text', () => clip());
    open();
    const paste = () => fireEvent.click(screen.getByRole('button', { name: T.PASTE }));
    paste();
    await waitFor(() => expect(alertText()).toBe(T.CLIPBOARD_EMPTY));
    clip = () => {
      throw 'clipboard unavailable';
    };
    paste();
    await waitFor(() => expect(alertText()).toBe(T.CLIPBOARD_FAILED));
    clip = () => '  sk-pasted\n';
    paste();
    await waitFor(() => expect(keyField().value).toBe('sk-pasted'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(keyField().type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: T.SHOW_KEY }));
    expect(keyField().type).toBe('text');
    expect(screen.getByRole('button', { name: T.HIDE_KEY })).toBeTruthy();
  });

  it("opens the model service's own site for the key", async () => {
    bridge.on('open_external', () => null);
    open({ baseUrl: 'https://nano-gpt.com/api/v1' });
    fireEvent.click(screen.getByRole('button', { name: T.HOW_TO_GET_KEY }));
    await waitFor(() =>
      expect(bridge.calls).toEqual([{ cmd: 'open_external', args: { url: 'https://nano-gpt.com' } }]),
    );
  });
});

describe('onboarding: the profile', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    bridge.on('set_api_key', () => null);
    bridge.on('test_api_key', () => 'Ключ работает');
    bridge.on('save_settings', () => null);
  });

  async function toProfile(settings: Partial<SettingsWithKey> = {}) {
    const onFinish = open(settings);
    typeKey('sk');
    connect();
    await screen.findByText(T.PROFILE_TITLE);
    return onFinish;
  }
  const language = () => (screen.getByLabelText(T.CARD_LANGUAGE) as HTMLSelectElement).value;

  it.each([
    ['de-DE', 'en', 'de'],
    ['ar-EG', 'en', 'en'],
    ['ar-EG', '', 'ru'],
  ])('web view language %s with card language %j preselects %s', async (tag, targetLang, want) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag);
    await toProfile({ targetLang });
    expect(language()).toBe(want);
    const options = [...(screen.getByLabelText(T.CARD_LANGUAGE) as HTMLSelectElement).options].map((o) => o.value);
    expect(options).toHaveLength(13);
    expect(options).not.toContain('ar');
  });

  it('wants a name for "Дальше" but stores "Пользователь" for "Заполню позже", with the other fields trimmed', async () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
    await toProfile({ userName: 'Пользователь', userAge: '30', chatModel: 'kept/model' });
    const name = screen.getByLabelText(T.YOUR_NAME) as HTMLInputElement;
    expect(name.value).toBe('');
    expect(document.activeElement).toBe(name);
    fireEvent.click(screen.getByRole('button', { name: T.NEXT }));
    expect(alertText()).toBe(T.NAME_MISSING);
    expect(saved(bridge)).toHaveLength(1);

    fireEvent.change(screen.getByLabelText(T.DESCRIPTION), { target: { value: '  о себе  ' } });
    fireEvent.click(screen.getByRole('button', { name: T.LATER }));
    await screen.findByText(T.CHARACTER_TITLE);
    expect(saved(bridge)[1]).toMatchObject({
      userName: 'Пользователь',
      userAge: '30',
      userDescription: 'о себе',
      targetLang: 'en',
      chatModel: 'kept/model',
      translationModel: 'kept/model',
    });
    // Back keeps what was typed.
    fireEvent.click(screen.getByRole('button', { name: T.BACK }));
    expect((screen.getByLabelText(T.DESCRIPTION) as HTMLTextAreaElement).value).toBe('  о себе  ');
    fireEvent.click(screen.getByRole('button', { name: T.BACK }));
    expect(keyField().value).toBe('sk');
  });

  it('shows a failed save verbatim and stays', async () => {
    await toProfile();
    bridge.on('save_settings', () => {
      throw 'Не удалось сохранить настройки: disk full';
    });
    fireEvent.change(screen.getByLabelText(T.YOUR_NAME), { target: { value: ' Алекс ' } });
    fireEvent.click(screen.getByRole('button', { name: T.NEXT }));
    await waitFor(() => expect(alertText()).toBe('Не удалось сохранить настройки: disk full'));
    expect(screen.getByText(T.PROFILE_TITLE)).toBeTruthy();
  });
});

describe('onboarding: the first character', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    bridge.on('set_api_key', () => null);
    bridge.on('test_api_key', () => 'Ключ работает');
    bridge.on('save_settings', () => null);
  });

  async function toCharacter() {
    const onFinish = open({ userName: 'Ада' });
    typeKey('sk');
    connect();
    await screen.findByText(T.PROFILE_TITLE);
    fireEvent.click(screen.getByRole('button', { name: T.NEXT }));
    await screen.findByText(T.CHARACTER_TITLE);
    return onFinish;
  }
  const drop = (paths: string[]) => act(() => bridge.emit('vennic://drag-drop', { type: 'drop', paths }));

  it('takes dropped cards only on this step and finishes with the first imported one', async () => {
    bridge.on('import_cards', () => [
      outcome('a.PNG', null, 'Не удалось прочитать карточку'),
      outcome('b.png', character('b'), null, true),
      outcome('c.png', character('c')),
    ]);
    const onFinish = await toCharacter();
    await drop(['/x/notes.txt', '/x/photo.jpg']);
    expect(bridge.calls.some((c) => c.cmd === 'import_cards')).toBe(false);

    act(() => bridge.emit('vennic://drag-drop', { type: 'enter', paths: ['/x/a.PNG'] }));
    expect(document.querySelector('.onboarding-drop.is-over')).toBeTruthy();
    await drop(['/x/a.PNG', '/x/notes.txt', '/x/b.png', '/x/c.png']);
    await waitFor(() => expect(onFinish).toHaveBeenCalledWith('b'));
    expect(bridge.calls.filter((c) => c.cmd === 'import_cards').map((c) => c.args.paths)).toEqual([
      ['/x/a.PNG', '/x/b.png', '/x/c.png'],
    ]);
    expect(document.querySelector('.onboarding-drop.is-over')).toBeNull();
  });

  it('shows the first outcome error, or the general one, when nothing was imported', async () => {
    const answers = [[outcome('a.png', null, 'Файл не является PNG')], [outcome('a.png', null)]];
    bridge.on('import_cards', () => answers.shift());
    const onFinish = await toCharacter();
    await drop(['/a.png']);
    await waitFor(() => expect(alertText()).toBe('Файл не является PNG'));
    await drop(['/a.png']);
    await waitFor(() => expect(alertText()).toBe(T.IMPORT_FAILED));
    expect(onFinish).not.toHaveBeenCalled();
  });

  it('drops are ignored before step 3', async () => {
    bridge.on('import_cards', () => [outcome('a.png', character('a'))]);
    open();
    await drop(['/a.png']);
    expect(bridge.calls).toEqual([]);
  });

  it('imports a chosen PNG, the demo, or finishes with nothing', async () => {
    let chosen: unknown = null;
    bridge.onShell('dialog_open', () => chosen);
    bridge.on('import_cards', () => [outcome('c.png', character('chosen'))]);
    bridge.on('import_demo_card', () => character('demo'));
    const onFinish = await toCharacter();

    fireEvent.click(screen.getByRole('button', { name: T.CHOOSE_PNG }));
    await waitFor(() => expect(bridge.shellCalls.filter((c) => c.op === 'dialog_open')).toHaveLength(1));
    expect(bridge.shellCalls.at(-1)!.args).toEqual({
      multiple: false,
      filters: [{ name: 'Character Card PNG', extensions: ['png'] }],
    });
    expect(bridge.calls.some((c) => c.cmd === 'import_cards')).toBe(false); // cancelled: nothing

    chosen = '/home/u/card.png';
    fireEvent.click(screen.getByRole('button', { name: T.CHOOSE_PNG }));
    await waitFor(() => expect(onFinish).toHaveBeenCalledWith('chosen'));
    expect(bridge.calls.find((c) => c.cmd === 'import_cards')!.args).toEqual({ paths: ['/home/u/card.png'] });

    fireEvent.click(screen.getByRole('button', { name: T.DEMO }));
    await waitFor(() => expect(onFinish).toHaveBeenCalledWith('demo'));
    fireEvent.click(screen.getByRole('button', { name: T.SKIP }));
    await waitFor(() => expect(onFinish).toHaveBeenLastCalledWith(null));
  });

  it('shows a failed demo import verbatim', async () => {
    bridge.on('import_demo_card', () => {
      throw 'Не удалось импортировать демо';
    });
    const onFinish = await toCharacter();
    fireEvent.click(screen.getByRole('button', { name: T.DEMO }));
    await waitFor(() => expect(alertText()).toBe('Не удалось импортировать демо'));
    expect(onFinish).not.toHaveBeenCalled();
  });
});
