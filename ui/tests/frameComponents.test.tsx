import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Avatar from '../src/components/Avatar';
import LockScreen from '../src/components/LockScreen';
import Sidebar, { type SidebarProps } from '../src/components/Sidebar';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { chat, commands, tick } from './frameFixtures';

describe('LockScreen', () => {
  let bridge: FakeBridge;
  let onUnlocked: ReturnType<typeof vi.fn<() => void>>;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installFakeBridge();
    bridge.on('verify_pin', (a) => {
      if (a.pin !== '1234') throw 'Неверный PIN';
      return null;
    });
    onUnlocked = vi.fn<() => void>();
    render(<LockScreen onUnlocked={onUnlocked} />);
  });
  afterEach(() => vi.useRealTimers());

  const field = () => screen.getByLabelText('PIN из четырёх цифр') as HTMLInputElement;
  const hint = () => document.querySelector('.lock-hint')?.textContent;
  const type = (value: string) => fireEvent.change(field(), { target: { value } });

  it('is a modal dialog with the focus in the field after 60 ms', async () => {
    expect(screen.getByRole('dialog', { name: 'Приложение заблокировано' }).getAttribute('aria-modal')).toBe('true');
    expect(field().type).toBe('password');
    expect(field().getAttribute('inputmode')).toBe('numeric');
    expect(field().hasAttribute('maxlength')).toBe(false);
    await tick(59);
    expect(document.activeElement).not.toBe(field());
    await tick(1);
    expect(document.activeElement).toBe(field());
    expect(hint()).toBe('Введите 4 цифры');
  });

  it.each([
    ['12a34', '1234'],
    ['123456', '1234'],
    [' 1-2-3-4 ', '1234'],
  ])('a paste of %j keeps %j and checks it at once', async (pasted, pin) => {
    type(pasted);
    expect(field().value).toBe(pin);
    await tick();
    expect(bridge.calls).toEqual([{ cmd: 'verify_pin', args: { pin } }]);
    expect(onUnlocked).toHaveBeenCalledTimes(1);
  });

  it('Enter with three digits does nothing', async () => {
    type('123');
    fireEvent.keyDown(field(), { key: 'Enter' });
    await tick();
    expect(bridge.calls).toEqual([]);
  });

  it('a wrong PIN empties the field and shows the error until the next digit', async () => {
    type('9999');
    await tick();
    expect(field().value).toBe('');
    expect(screen.getByRole('alert').textContent).toBe('Неверный PIN');
    expect(hint()).toBe('Введите PIN');
    expect(onUnlocked).not.toHaveBeenCalled();
    await tick(1);
    expect(document.activeElement).toBe(field());
    type('1');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(hint()).toBe('Введите 4 цифры');
  });

  it('one check at a time: the field is disabled and a second one never starts', async () => {
    const check = bridge.defer('verify_pin');
    type('1111');
    await check.started;
    expect(hint()).toBe('Проверяю…');
    expect(field().disabled).toBe(true);
    // Whatever reaches the handler while the check runs starts nothing.
    fireEvent.keyDown(field(), { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Забыли PIN? Сбросить через систему' }));
    check.fail('Неверный PIN');
    await tick();
    expect(commands(bridge)).toEqual(['verify_pin']);
  });

  it('a lock-out counts down once a second with the field disabled, then the field is back', async () => {
    bridge.on('verify_pin', () => {
      throw 'Слишком много попыток. Повторите через 30 с.';
    });
    type('0000');
    await tick();
    const alert = () => screen.queryByRole('alert')?.textContent;
    expect(alert()).toBe('Слишком много попыток. Повторите через 30 с.');
    expect(field().disabled).toBe(true);
    await tick(1000);
    expect(alert()).toBe('Слишком много попыток. Повторите через 29 с.');
    await tick(28_000);
    expect(alert()).toBe('Слишком много попыток. Повторите через 1 с.');
    expect(field().disabled).toBe(true);
    await tick(1000);
    expect(alert()).toBeUndefined();
    expect(field().disabled).toBe(false);
    expect(document.activeElement).toBe(field());
    // The back end still decides: the next try is sent and may be refused again.
    type('0000');
    await tick();
    expect(commands(bridge)).toEqual(['verify_pin', 'verify_pin']);
    expect(alert()).toBe('Слишком много попыток. Повторите через 30 с.');
  });

  it('the reset link asks the system and keeps the field on failure', async () => {
    bridge.on('reset_pin_with_system_auth', () => {
      throw 'Не удалось подтвердить личность: отклонено';
    });
    type('12');
    fireEvent.click(screen.getByRole('button', { name: 'Забыли PIN? Сбросить через систему' }));
    await tick(1);
    expect(screen.getByRole('alert').textContent).toBe('Не удалось подтвердить личность: отклонено');
    expect(field().value).toBe('12');
    expect(document.activeElement).toBe(field());
    bridge.on('reset_pin_with_system_auth', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Забыли PIN? Сбросить через систему' }));
    await tick();
    expect(onUnlocked).toHaveBeenCalledTimes(1);
  });
});

describe('Sidebar', () => {
  const props = (patch: Partial<SidebarProps> = {}): SidebarProps => ({
    screen: 'characters',
    characterCount: 3,
    chatCount: 7,
    hasKey: true,
    keyStatus: 'ok',
    keyError: '',
    recentChats: [],
    theme: 'light',
    pinEnabled: false,
    onOpenChat: vi.fn(),
    onThemeChange: vi.fn(),
    onNavigate: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenAbout: vi.fn(),
    onLock: vi.fn(),
    onCollapse: vi.fn(),
    ...patch,
  });
  const keyButton = () => document.querySelector('.key-status') as HTMLElement;

  it.each([
    ['ok', true, '', 'ok', 'Провайдер подключён', 'Настройки nano-gpt'],
    ['checking', true, '', 'checking', 'Проверяю nano-gpt…', 'Настройки nano-gpt'],
    ['error', true, '', 'error', 'Ключ nano-gpt не работает', 'Ключ nano-gpt не работает'],
    ['error', true, '401', 'error', 'Ключ nano-gpt не работает', '401'],
    ['unconfigured', true, 'x', 'warn', 'Настройте модель nano-gpt', 'Настройки nano-gpt'],
    ['missing', true, '', 'warn', 'Ключ nano-gpt сохранён', 'Настройки nano-gpt'],
    ['missing', false, '', 'warn', 'Добавить ключ nano-gpt', 'Настройки nano-gpt'],
  ] as const)('key status %s (key stored: %s, error %j)', (keyStatus, hasKey, keyError, dot, label, title) => {
    render(<Sidebar {...props({ keyStatus, hasKey, keyError })} />);
    expect(keyButton().querySelector('.status-dot')?.className).toBe(`status-dot ${dot}`);
    expect(keyButton().textContent).toBe(label);
    expect(keyButton().title).toBe(title);
  });

  it('navigation, counts, theme switch and footer items call their callbacks', () => {
    const p = props({ screen: 'chats', theme: 'dark' });
    render(<Sidebar {...p} />);
    const nav = screen.getByRole('navigation', { name: 'Разделы' });
    expect(nav.textContent).toBe('Персонажи3Чаты7');
    expect(nav.querySelector('.active')?.textContent).toContain('Чаты');
    fireEvent.click(screen.getByText('Персонажи'));
    expect(p.onNavigate).toHaveBeenCalledWith('characters');
    expect(screen.getByTitle('Тёмная тема').className).toBe('active');
    fireEvent.click(screen.getByTitle('Светлая тема'));
    expect(p.onThemeChange).toHaveBeenCalledWith('light');
    fireEvent.click(screen.getByText('Настройки'));
    fireEvent.click(keyButton());
    expect(p.onOpenSettings).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByText('О приложении'));
    expect(p.onOpenAbout).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть левую панель' }));
    expect(p.onCollapse).toHaveBeenCalled();
    expect(screen.getByText('Ctrl+,')).toBeTruthy();
  });

  it('the lock item and its key hint only with a PIN', () => {
    const p = props();
    const { rerender } = render(<Sidebar {...p} />);
    expect(screen.queryByText('Заблокировать')).toBeNull();
    expect(screen.queryByText('Ctrl+Shift+L')).toBeNull();
    rerender(<Sidebar {...p} pinEnabled />);
    fireEvent.click(screen.getByTitle('Заблокировать приложение'));
    expect(p.onLock).toHaveBeenCalled();
    expect(screen.getByText('Ctrl+Shift+L')).toBeTruthy();
  });

  it('recent chats: at most five, the character name and initials, the title as tooltip', () => {
    const chats = Array.from({ length: 7 }, (_, i) => chat(`h${i}`, 'c1', { characterName: 'анна мария петрова', title: `T${i}` }));
    const p = props({ recentChats: chats });
    render(<Sidebar {...p} />);
    const recents = document.querySelectorAll('.recent-item');
    expect(recents).toHaveLength(5);
    expect(screen.getByText('Недавние')).toBeTruthy();
    expect(recents[0].querySelector('.avatar')?.textContent).toBe('АМ');
    expect((recents[0] as HTMLElement).title).toBe('T0');
    fireEvent.click(recents[1]);
    expect(p.onOpenChat).toHaveBeenCalledWith('h1');
  });

  it('no recents block without chats', () => {
    render(<Sidebar {...props()} />);
    expect(document.querySelector('.sidebar-recents')).toBeNull();
  });

  it('a press on a button does not drag the window; one on the empty strip does', () => {
    const bridge = installFakeBridge();
    render(<Sidebar {...props()} />);
    const drags = () => bridge.shellCalls.filter((c) => c.op === 'start_drag').length;
    fireEvent.mouseDown(screen.getByText('О приложении'), { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 30, clientY: 10 });
    expect(drags()).toBe(0);
    fireEvent.mouseDown(document.querySelector('.sidebar-drag')!, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 30, clientY: 10 });
    return act(async () => {}).then(() => expect(drags()).toBe(1));
  });
});

describe('Avatar', () => {
  it('shows the picture covering the box, or the initials at a third of the size', () => {
    const { rerender, container } = render(<Avatar name="Ева Браун" size={30} />);
    const box = container.querySelector('.avatar') as HTMLElement;
    expect(box.textContent).toBe('ЕБ');
    expect(box.getAttribute('aria-hidden')).toBe('true');
    expect(box.style.width).toBe('30px');
    expect(box.style.height).toBe('30px');
    expect(box.style.borderRadius).toBe('10px');
    expect(box.style.fontSize).toBe(`${30 * 0.34}px`);
    rerender(<Avatar name="Ева" src="data:image/jpeg;base64,AA" size={18} height={22} radius={5} />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('alt')).toBe('');
    expect(box.style.height).toBe('22px');
  });
});
