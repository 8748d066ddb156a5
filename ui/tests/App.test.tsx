import { act, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import App from '../src/App';
import appIconUrl from '../src/components/app-icon.png';
import { askSecurityStatusEarly } from '../src/state/app/useStartup';
import { useFullWindowLayer } from '../src/state/layers';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { bootBridge, chat, commands, renderApp, settings, summary, tick } from './frameFixtures';

// The screens are stood in for, so these tests follow the frame alone. The
// onboarding's stand-in covers the window as the real one does: through the
// full-window layer registry.
vi.mock('../src/screens/onboarding/Onboarding', () => ({
  default: function OnboardingStandIn(p: { onFinish: (id: string | null) => void }) {
    useFullWindowLayer();
    return (
      <div className="onboarding">
        <button onClick={() => p.onFinish(null)}>Продолжить</button>
      </div>
    );
  },
}));
vi.mock('../src/screens/settings/SettingsDialog', () => ({
  default: () => <div role="dialog" aria-label="Настройки" />,
}));
vi.mock('../src/screens/about-updates/AboutDialog', () => ({
  default: (p: { updateNotice?: ReactNode }) => (
    <div role="dialog" aria-label="О приложении">
      {p.updateNotice}
    </div>
  ),
}));

const FIRST_LOAD = ['list_characters', 'list_chats', 'get_settings', 'startup_route'];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});
afterEach(() => {
  vi.useRealTimers();
});

const frame = () => document.querySelector('.app');
const navCount = (name: string) =>
  [...document.querySelectorAll('.nav-item')].find((n) => n.textContent?.includes(name))?.querySelector('.nav-count')
    ?.textContent;
const navActive = () => document.querySelector('.nav-item.active')?.textContent ?? '';
const toastTexts = () => [...document.querySelectorAll('.toast')].map((t) => t.textContent);
const typePin = (value: string) =>
  fireEvent.change(screen.getByLabelText('PIN из четырёх цифр'), { target: { value } });

describe('boot', () => {
  it('shows the brand mark and a spinner until the lock state is known', async () => {
    const bridge = installFakeBridge();
    const status = bridge.defer('security_status');
    render(<App />);
    expect(screen.getByRole('img', { name: 'Vennic' }).getAttribute('src')).toBe(appIconUrl);
    expect(screen.getByRole('status')).toBeTruthy();
    await status.started;
    expect(commands(bridge)).toEqual(['security_status']);
    status.answer({ pinEnabled: false, locked: false });
    await tick();
    expect(commands(bridge).slice(1).sort()).toEqual([...FIRST_LOAD].sort());
  });

  it('asks for the first load as soon as the early lock state lets it, before the first frame, and never twice', async () => {
    for (const answer of ['unlocked', 'failed', 'locked'] as const) {
      const bridge = bootBridge({ locked: answer === 'locked', characters: [summary('c1')] });
      const status = bridge.defer('security_status');
      askSecurityStatusEarly();
      await status.started;
      if (answer === 'failed') status.fail('Command security_status not found');
      else status.answer({ pinEnabled: answer === 'locked', locked: answer === 'locked' });
      await tick();
      // Before React has drawn anything: a locked start asks for nothing more.
      expect(commands(bridge)).toEqual(answer === 'locked' ? ['security_status'] : ['security_status', ...FIRST_LOAD]);
      const { unmount } = await renderApp();
      expect(commands(bridge)).toEqual(answer === 'locked' ? ['security_status'] : ['security_status', ...FIRST_LOAD]);
      if (answer === 'locked') {
        expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();
      } else {
        expect(frame()).toBeTruthy();
        expect(navCount('Персонажи')).toBe('1');
      }
      unmount();
    }
  });

  it('starts unlocked and without a PIN when the status call fails', async () => {
    const bridge = bootBridge();
    bridge.on('security_status', () => {
      throw 'Command security_status not found';
    });
    await renderApp();
    expect(frame()).toBeTruthy();
    expect(screen.queryByText('Заблокировать')).toBeNull();
  });

  it('a locked start shows only the lock screen, then loads after the PIN', async () => {
    const bridge = bootBridge({ locked: true, characters: [summary('c1')] });
    const settingsCall = bridge.defer('get_settings');
    await renderApp();
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();
    expect(frame()).toBeNull();
    expect(commands(bridge)).toEqual(['security_status']);

    typePin('1234');
    await settingsCall.started;
    await tick();
    // Unlocked, but the settings are not there yet: the boot screen.
    expect(screen.queryByRole('dialog', { name: 'Приложение заблокировано' })).toBeNull();
    expect(screen.getByRole('status', { name: 'Загрузка' })).toBeTruthy();
    expect(commands(bridge)).toEqual(['security_status', 'verify_pin', 'security_status', ...FIRST_LOAD]);

    settingsCall.answer(settings());
    await tick();
    expect(frame()).toBeTruthy();
    expect(navCount('Персонажи')).toBe('1');
  });

  it.each([
    ['a chat', { chatId: 'h1', characterId: null }, 'get_chat', 'Чаты'],
    ['a character', { chatId: null, characterId: 'c1' }, 'get_character', 'Персонажи'],
  ])('the start-up route opens %s on its screen', async (_what, route, call, nav) => {
    const bridge = bootBridge({ route, settings: settings({ hasApiKey: false }) });
    await renderApp();
    expect(commands(bridge)).toContain(call);
    expect(commands(bridge)).not.toContain('latest_chat_for_character');
    expect(navActive()).toContain(nav);
    // A route wins over the onboarding even without a key.
    expect(document.querySelector('.onboarding')).toBeNull();
  });

  it('an unknown routed chat costs only the routed screen', async () => {
    const bridge = bootBridge({ route: { chatId: 'gone', characterId: null }, characters: [summary('c1')] });
    bridge.on('get_chat', () => {
      throw 'Чат не найден';
    });
    await renderApp();
    expect(toastTexts()).toEqual(['Чат не найден']);
    expect(navActive()).toContain('Персонажи');
    expect(navCount('Персонажи')).toBe('1');
  });

  it.each([
    [false, true],
    [true, false],
  ])('without a route, a stored key %s gives onboarding %s', async (hasApiKey, onboarding) => {
    bootBridge({ settings: settings({ hasApiKey }) });
    await renderApp();
    expect(document.querySelector('.onboarding') !== null).toBe(onboarding);
  });

  it('a failed list keeps the stored settings, shows the error and opens no onboarding', async () => {
    const bridge = bootBridge({ settings: settings({ hasApiKey: false, theme: 'dark' }), characters: [summary('c1')] });
    bridge.on('list_chats', () => {
      throw 'database is locked';
    });
    await renderApp();
    expect(toastTexts()).toEqual(['database is locked']);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(navCount('Персонажи')).toBe('0');
    expect(document.querySelector('.onboarding')).toBeNull();
    await tick(1500);
    expect(commands(bridge).filter((c) => c === 'list_characters')).toHaveLength(1);
  });

  it('with unreadable settings the theme switch reads them again and refuses to save when that fails', async () => {
    const bridge = bootBridge();
    bridge.on('get_settings', () => {
      throw 'disk I/O error';
    });
    await renderApp();
    expect(toastTexts()).toEqual(['disk I/O error']);
    fireEvent.click(screen.getByTitle('Тёмная тема'));
    await tick();
    expect(commands(bridge).filter((c) => c === 'get_settings')).toHaveLength(2);
    expect(commands(bridge)).not.toContain('save_settings');
    expect(toastTexts()).toEqual(['disk I/O error', 'disk I/O error']);

    // Readable again: the switch saves the stored settings with the new theme.
    bridge.on('get_settings', () => settings({ userName: 'Анна' }));
    fireEvent.click(screen.getByTitle('Тёмная тема'));
    await tick();
    const saved = bridge.calls.filter((c) => c.cmd === 'save_settings');
    expect(saved).toHaveLength(1);
    expect(saved[0].args.settings).toMatchObject({ userName: 'Анна', theme: 'dark' });
  });

  it('reads the library once more 1,200 ms after the first load, unless locked first', async () => {
    const bridge = bootBridge({ pinEnabled: true });
    await renderApp();
    await tick(1199);
    expect(commands(bridge).filter((c) => c === 'list_characters')).toHaveLength(1);
    await tick(1);
    expect(commands(bridge).filter((c) => c === 'list_characters')).toHaveLength(2);
  });

  it('drops the second read when the interface locks before it', async () => {
    const bridge = bootBridge({ pinEnabled: true });
    await renderApp();
    fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    await tick();
    await tick(2000);
    expect(commands(bridge).filter((c) => c === 'list_characters')).toHaveLength(1);
  });
});

describe('theme', () => {
  function mockSystem(dark: boolean) {
    const listeners = new Set<() => void>();
    const list = {
      matches: dark,
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    };
    window.matchMedia = vi.fn(() => list) as unknown as typeof window.matchMedia;
    return (next: boolean) => {
      list.matches = next;
      act(() => listeners.forEach((l) => l()));
    };
  }
  afterEach(() => {
    delete (window as { matchMedia?: unknown }).matchMedia;
  });

  it('"system" follows the desktop while running and tells the shell', async () => {
    const setSystem = mockSystem(false);
    const bridge = bootBridge({ settings: settings({ theme: 'system' }) });
    await renderApp();
    expect(document.documentElement.dataset.theme).toBe('light');
    setSystem(true);
    await tick();
    expect(document.documentElement.dataset.theme).toBe('dark');
    const themes = bridge.shellCalls.filter((c) => c.op === 'set_theme').map((c) => c.args.theme);
    expect(themes).toEqual(['light', 'dark']);
  });

  it('before the settings load, follows the desktop without the native call', async () => {
    mockSystem(true);
    const bridge = bootBridge();
    bridge.defer('get_settings');
    await renderApp();
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(bridge.shellCalls.filter((c) => c.op === 'set_theme')).toEqual([]);
  });

  it('the sidebar switch applies at once and saves the whole settings', async () => {
    const bridge = bootBridge({ settings: settings({ theme: 'light', userName: 'Анна' }) });
    await renderApp();
    fireEvent.click(screen.getByTitle('Тёмная тема'));
    expect(document.documentElement.dataset.theme).toBe('dark');
    await tick();
    const saved = bridge.calls.find((c) => c.cmd === 'save_settings');
    expect(saved?.args.settings).toMatchObject({ theme: 'dark', userName: 'Анна', hasApiKey: true });
    expect(screen.getByTitle('Тёмная тема').className).toBe('active');
  });
});

describe('shortcuts', () => {
  const press = (key: string, code: string, mod: 'ctrlKey' | 'metaKey', shiftKey = false) =>
    fireEvent.keyDown(window, { key, code, [mod]: true, shiftKey });

  it.each(['ctrlKey', 'metaKey'] as const)('switch screens and open the settings with %s', async (mod) => {
    const bridge = bootBridge({ chats: [chat('h1')] });
    bridge.on('list_models', () => []);
    await renderApp();
    press('2', 'Digit2', mod);
    expect(navActive()).toContain('Чаты');
    press('1', 'Digit1', mod);
    expect(navActive()).toContain('Персонажи');
    press(',', 'Comma', mod);
    await tick();
    expect(screen.getByRole('dialog', { name: 'Настройки' })).toBeTruthy();
    expect(commands(bridge)).toContain('list_models');
  });

  it.each(['ctrlKey', 'metaKey'] as const)('%s+Shift+L locks with a PIN (either letter case)', async (mod) => {
    const bridge = bootBridge({ pinEnabled: true });
    await renderApp();
    press('l', 'KeyL', mod, true);
    await tick();
    expect(commands(bridge)).toContain('lock_app');
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();
  });

  it('Ctrl+Shift+L does nothing without a PIN, and no other shortcut answers it', async () => {
    const bridge = bootBridge();
    await renderApp();
    const event = new KeyboardEvent('keydown', { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true, cancelable: true });
    window.dispatchEvent(event);
    await tick();
    expect(event.defaultPrevented).toBe(false);
    expect(commands(bridge)).not.toContain('lock_app');
  });

  it('Ctrl+Shift+L alone works over a full-window layer, and closes it', async () => {
    const bridge = bootBridge({ pinEnabled: true });
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: /^Создать$/ }));
    await tick();
    expect(document.querySelector('.creator-window')).toBeTruthy();
    press('2', 'Digit2', 'ctrlKey');
    expect(navActive()).toContain('Персонажи');
    press('L', 'KeyL', 'ctrlKey', true);
    await tick();
    expect(commands(bridge)).toContain('lock_app');
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();
    expect(document.querySelector('.creator-window')).toBeNull();
  });

  it('Ctrl+Shift+L locks over onboarding, which waits under the lock screen', async () => {
    const bridge = bootBridge({ settings: settings({ hasApiKey: false }), pinEnabled: true });
    await renderApp();
    expect(document.querySelector('.onboarding')).toBeTruthy();
    press('L', 'KeyL', 'ctrlKey', true);
    await tick();
    expect(commands(bridge)).toContain('lock_app');
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();
    expect(document.querySelector('.onboarding')).toBeTruthy();
  });

  it('do nothing while a full-window layer is shown', async () => {
    bootBridge({ settings: settings({ hasApiKey: false }), pinEnabled: true });
    await renderApp();
    expect(document.querySelector('.onboarding')).toBeTruthy();
    press('2', 'Digit2', 'ctrlKey');
    press(',', 'Comma', 'ctrlKey');
    expect(navActive()).toContain('Персонажи');
    expect(screen.queryByRole('dialog', { name: 'Настройки' })).toBeNull();
  });
});

describe('unsaved card edits', () => {
  const scenario = () =>
    [...document.querySelectorAll('.character-section')]
      .find((sec) => sec.querySelector('h3')?.textContent === 'Сценарий')
      ?.querySelector('textarea') as HTMLTextAreaElement | undefined;
  const confirms = (bridge: FakeBridge) => bridge.shellCalls.filter((c) => c.op === 'dialog_confirm');

  /** The page of c1 in edit mode with a changed scenario; `leave` answers the question. */
  async function editing(leave: boolean, o: Parameters<typeof bootBridge>[0] = {}) {
    const bridge = bootBridge({ characters: [summary('c1'), summary('c2')], chats: [chat('h1')], ...o });
    bridge.on('import_cards', () => [{ fileName: 'b.png', character: summary('c2'), duplicate: false, error: null }]);
    bridge.onShell('dialog_confirm', () => leave);
    await renderApp();
    act(() => bridge.emit('launch:route', { chatId: null, characterId: 'c1' }));
    await tick();
    fireEvent.click(screen.getByText('Редактировать'));
    fireEvent.change(scenario()!, { target: { value: 'Новый сценарий' } });
    return bridge;
  }

  const exits: Array<[string, () => void]> = [
    ['Ctrl+2', () => fireEvent.keyDown(window, { key: '2', code: 'Digit2', ctrlKey: true })],
    ['Ctrl+1', () => fireEvent.keyDown(window, { key: '1', code: 'Digit1', ctrlKey: true })],
    ['a sidebar item', () => fireEvent.click(document.querySelectorAll('.nav-item')[1])],
    ['a recent chat', () => fireEvent.click(document.querySelector('.recent-item')!)],
  ];

  it.each(exits)('%s asks first; "Остаться" keeps the page and the text', async (_name, exit) => {
    const bridge = await editing(false);
    exit();
    await tick();
    expect(confirms(bridge).map((c) => c.args)).toEqual([
      {
        message: 'Есть несохранённые изменения. Выйти без сохранения?',
        title: 'Несохранённые изменения',
        kind: 'warning',
        okLabel: 'Выйти',
        cancelLabel: 'Остаться',
      },
    ]);
    expect(scenario()?.value).toBe('Новый сценарий');
    expect(commands(bridge)).not.toContain('get_chat');
  });

  it.each(exits)('%s with "Выйти" leaves the page', async (_name, exit) => {
    const bridge = await editing(true);
    exit();
    await tick();
    expect(confirms(bridge)).toHaveLength(1);
    expect(scenario()).toBeUndefined();
  });

  it('a later launch and a dropped card ask too; without changes nothing asks', async () => {
    const bridge = await editing(false);
    act(() => bridge.emit('launch:route', { chatId: 'h1', characterId: null }));
    await tick();
    act(() => bridge.emit('vennic://drag-drop', { type: 'drop', paths: ['/x/b.png'] }));
    await tick();
    expect(confirms(bridge)).toHaveLength(2);
    expect(commands(bridge)).not.toContain('get_chat');
    expect(scenario()?.value).toBe('Новый сценарий');

    fireEvent.change(scenario()!, { target: { value: '' } });
    fireEvent.keyDown(window, { key: '2', code: 'Digit2', ctrlKey: true });
    await tick();
    expect(confirms(bridge)).toHaveLength(2);
    expect(navActive()).toContain('Чаты');
  });

  it('locking keeps the draft for after the unlock', async () => {
    const bridge = await editing(false, { pinEnabled: true });
    fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    await tick();
    expect(frame()?.classList.contains('is-locked')).toBe(true);
    typePin('1234');
    await tick();
    expect(frame()?.classList.contains('is-locked')).toBe(false);
    expect(scenario()?.value).toBe('Новый сценарий');
    expect(confirms(bridge)).toHaveLength(0);
  });
});

describe('locking', () => {
  it('locks from the sidebar, closes the windows, and reloads everything after the PIN', async () => {
    const bridge = bootBridge({ pinEnabled: true, characters: [summary('c1')], chats: [chat('h1')] });
    await renderApp();
    fireEvent.click(screen.getByText('О приложении'));
    await tick();
    fireEvent.click(screen.getByTitle('Заблокировать приложение'));
    await tick();
    expect(frame()?.classList.contains('is-locked')).toBe(true);
    expect(screen.queryByRole('dialog', { name: 'О приложении' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' })).toBeTruthy();

    const before = bridge.calls.length;
    typePin('1234');
    await tick();
    expect(frame()?.classList.contains('is-locked')).toBe(false);
    expect(commands(bridge).slice(before).sort()).toEqual(
      ['verify_pin', 'security_status', 'list_characters', 'list_chats'].sort(),
    );
  });

  it('after unlocking reloads the open character and the open chat', async () => {
    const bridge = bootBridge({ pinEnabled: true, route: { chatId: 'h1', characterId: null } });
    await renderApp();
    fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    await tick();
    const before = bridge.calls.length;
    typePin('1234');
    await tick();
    expect(bridge.calls.slice(before).filter((c) => c.cmd === 'get_chat')).toEqual([
      { cmd: 'get_chat', args: { id: 'h1' } },
    ]);
  });

  it('a failed lock_app shows the error and stays unlocked', async () => {
    const bridge = bootBridge({ pinEnabled: true });
    bridge.on('lock_app', () => {
      throw 'Keychain недоступен: нет сессии';
    });
    await renderApp();
    fireEvent.click(screen.getByTitle('Заблокировать приложение'));
    await tick();
    expect(toastTexts()).toEqual(['Keychain недоступен: нет сессии']);
    expect(frame()?.classList.contains('is-locked')).toBe(false);
  });
});

describe('idle lock', () => {
  it('locks between 60 and 75 s after the last activity at one minute', async () => {
    const bridge = bootBridge({ pinEnabled: true, settings: settings({ lockAutoMinutes: 1 }) });
    await renderApp();
    await tick(40_000);
    fireEvent.mouseMove(window);
    await tick(59_000);
    expect(commands(bridge)).not.toContain('lock_app');
    await tick(16_000);
    expect(commands(bridge)).toContain('lock_app');
  });

  it('never locks by itself at zero minutes, or without a PIN', async () => {
    for (const [pinEnabled, minutes] of [
      [true, 0],
      [false, 1],
    ] as const) {
      const bridge = bootBridge({ pinEnabled, settings: settings({ lockAutoMinutes: minutes }) });
      const view = await renderApp();
      await tick(10 * 60_000);
      expect(commands(bridge)).not.toContain('lock_app');
      view.unmount();
    }
  });
});

describe('notifications', () => {
  it('vanish 4,600 ms after they appear', async () => {
    const bridge = bootBridge();
    bridge.on('list_characters', () => {
      throw 'boom';
    });
    await renderApp();
    expect(toastTexts()).toEqual(['boom']);
    await tick(4599);
    expect(toastTexts()).toEqual(['boom']);
    await tick(1);
    expect(toastTexts()).toEqual([]);
  });

  it('raised while locked never appear', async () => {
    const bridge = bootBridge({ pinEnabled: true });
    await renderApp();
    const reload = bridge.defer('list_characters');
    bridge.emit('characters:changed', null);
    await reload.started;
    fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    await tick();
    reload.fail('Приложение заблокировано. Введите PIN.');
    await tick();
    typePin('1234');
    await tick();
    expect(toastTexts()).toEqual([]);
  });
});

describe('drop import', () => {
  const drop = (bridge: FakeBridge, paths: string[]) => {
    bridge.emit('vennic://drag-drop', { type: 'drop', paths });
  };

  it('shows the overlay while files are over the window', async () => {
    const bridge = bootBridge();
    await renderApp();
    bridge.emit('vennic://drag-drop', { type: 'enter', paths: ['/x/a.png'] });
    await tick();
    expect(screen.getByText('Отпустите PNG-карточку')).toBeTruthy();
    expect(screen.getByText('Character Card V2 или V3')).toBeTruthy();
    bridge.emit('vennic://drag-drop', { type: 'leave' });
    await tick();
    expect(screen.queryByText('Отпустите PNG-карточку')).toBeNull();
  });

  it('imports only PNG paths, whatever their letter case; only .jpg does nothing', async () => {
    const bridge = bootBridge();
    bridge.on('import_cards', () => []);
    await renderApp();
    drop(bridge, ['/x/photo.jpg']);
    await tick();
    expect(commands(bridge)).not.toContain('import_cards');
    expect(toastTexts()).toEqual([]);
    drop(bridge, ['/x/Card.PNG', '/x/photo.jpg']);
    await tick();
    expect(bridge.calls.find((c) => c.cmd === 'import_cards')?.args).toEqual({ paths: ['/x/Card.PNG'] });
  });

  it('one error per failed file, the duplicate note, the library read once and the new card opened', async () => {
    const bridge = bootBridge();
    bridge.on('import_cards', () => {
      // As the back end does: the event goes out before the answer.
      bridge.emit('characters:changed', null);
      return [
        { fileName: 'a.png', character: null, duplicate: false, error: 'нет карточки' },
        { fileName: 'b.png', character: summary('old'), duplicate: true, error: null },
        { fileName: 'c.png', character: null, duplicate: false, error: 'битый PNG' },
        { fileName: 'd.png', character: summary('new'), duplicate: false, error: null },
      ];
    });
    await renderApp();
    drop(bridge, ['/x/a.png', '/x/b.png', '/x/c.png', '/x/d.png']);
    await tick();
    expect(toastTexts()).toEqual([
      '\u2068a.png\u2069: нет карточки',
      '\u2068c.png\u2069: битый PNG',
      'Повторный импорт: такие карточки уже есть',
    ]);
    const after = commands(bridge).slice(commands(bridge).indexOf('import_cards'));
    expect(after).toEqual(['import_cards', 'list_characters', 'get_character', 'latest_chat_for_character']);
    expect(bridge.calls.find((c) => c.cmd === 'get_character')?.args).toEqual({ id: 'new' });
  });

  it('is not listened to while onboarding is open', async () => {
    const bridge = bootBridge({ settings: settings({ hasApiKey: false }) });
    await renderApp();
    expect(bridge.listenerCount('vennic://drag-drop')).toBe(0);
  });
});

describe('timers after the first load', () => {
  it('send one heartbeat 5,000 ms after the settings load and ignore a missing command', async () => {
    const bridge = bootBridge();
    await renderApp();
    await tick(4999);
    expect(commands(bridge)).not.toContain('send_heartbeat');
    await tick(1);
    expect(commands(bridge).filter((c) => c === 'send_heartbeat')).toHaveLength(1);
    await tick(60_000);
    expect(commands(bridge).filter((c) => c === 'send_heartbeat')).toHaveLength(1);
    expect(toastTexts()).toEqual([]);
  });

  it('wait for onboarding to close before the heartbeat', async () => {
    const bridge = bootBridge({ settings: settings({ hasApiKey: false }) });
    await renderApp();
    await tick(10_000);
    expect(commands(bridge)).not.toContain('send_heartbeat');
    fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
    await tick();
    await tick(5000);
    expect(commands(bridge)).toContain('send_heartbeat');
  });
});

describe('the update banner', () => {
  const optional = {
    currentVersion: '0.10.25',
    latestVersion: '0.12.0',
    updateAvailable: true,
    required: false,
    downloadUrl: 'https://example.org/v.tar.gz',
    notes: 'Новое',
    publishedAt: '2026-03-05',
    mandatory: false,
    minimumVersion: '',
    releases: [],
  };

  it('takes its strip at the bottom while shown, and moves into About while About is open', async () => {
    const bridge = bootBridge();
    bridge.on('check_updates', () => optional);
    await renderApp();
    await tick(4500);
    const banner = () => document.querySelector('.update-banner');
    expect(banner()?.parentElement).toBe(frame());
    expect(frame()?.classList.contains('banner-shown')).toBe(true);

    fireEvent.click(screen.getByText('О приложении'));
    await tick();
    const about = screen.getByRole('dialog', { name: 'О приложении' });
    expect(document.querySelectorAll('.update-banner')).toHaveLength(1);
    expect(about.contains(banner())).toBe(true);
    expect(banner()?.textContent).toContain('Доступна версия 0.12.0');

    fireEvent.click(screen.getByTitle('Позже'));
    await tick();
    expect(banner()).toBeNull();
    expect(frame()?.classList.contains('banner-shown')).toBe(false);
  });
});

describe('back-end events', () => {
  it('"characters:changed" reads the library while unlocked', async () => {
    const bridge = bootBridge();
    await renderApp();
    const before = commands(bridge).filter((c) => c === 'list_characters').length;
    bridge.emit('characters:changed', null);
    await tick();
    expect(commands(bridge).filter((c) => c === 'list_characters')).toHaveLength(before + 1);
  });
});

describe('later launches', () => {
  it('"launch:route" opens its chat or character like a start-up route, and waits for the PIN while locked', async () => {
    const bridge = bootBridge({ pinEnabled: true, characters: [summary('c1')], chats: [chat('h1')] });
    await renderApp();
    expect(navActive()).toContain('Персонажи');
    act(() => bridge.emit('launch:route', { chatId: 'h1', characterId: null }));
    await tick();
    expect(bridge.calls.filter((c) => c.cmd === 'get_chat')).toEqual([{ cmd: 'get_chat', args: { id: 'h1' } }]);
    expect(navActive()).toContain('Чаты');

    fireEvent.keyDown(window, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    await tick();
    act(() => bridge.emit('launch:route', { chatId: null, characterId: 'c1' }));
    await tick();
    expect(commands(bridge)).not.toContain('get_character');
    typePin('1234');
    await tick();
    expect(bridge.calls.filter((c) => c.cmd === 'get_character')).toEqual([
      { cmd: 'get_character', args: { id: 'c1' } },
    ]);
    expect(navActive()).toContain('Персонажи');
  });
});

describe('sidebar', () => {
  it('hides and shows again, and remembers it', async () => {
    bootBridge();
    const view = await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть левую панель' }));
    expect(document.querySelector('.sidebar')).toBeNull();
    expect(frame()?.classList.contains('sidebar-collapsed')).toBe(true);
    expect(localStorage.getItem('vennic:sidebar-open')).toBe('0');
    view.unmount();

    bootBridge();
    await renderApp();
    expect(document.querySelector('.sidebar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Показать левую панель' }));
    expect(document.querySelector('.sidebar')).toBeTruthy();
    expect(localStorage.getItem('vennic:sidebar-open')).toBe('1');
  });
});
