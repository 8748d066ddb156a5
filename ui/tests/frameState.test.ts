import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exportFileName } from '../src/lib/exportName';
import { initials } from '../src/lib/initials';
import { cutUtf16 } from '../src/lib/text';
import { chatsReducer, initialChats } from '../src/state/chats';
import { evaluateKey, useKeyStatus } from '../src/state/keyStatus';
import { initialLibrary, libraryReducer } from '../src/state/library';
import { newToastId, toastsReducer } from '../src/state/notifications';
import { cardPaths } from '../src/state/ops';
import { initialSession, sessionReducer } from '../src/state/session';
import { BUILT_IN_SETTINGS } from '../src/lib/settingsDraft';
import { mergeEdits, shownTheme } from '../src/state/settings';
import { clearVennicStorage, readJson, readSidebarOpen } from '../src/state/storage';
import { initialTranslation, translationReducer } from '../src/state/translation';
import { shortcutOf } from '../src/useShortcuts';
import { chatDetail, detail } from './frameFixtures';

describe('export file name', () => {
  const emoji = '😀';
  it.each([
    ['a/b:c', 'en', 'a_b_c (EN).png'],
    ['x\\y*z?"<>|', null, 'x_y_z_____.png'],
    ['', 'original', 'character.png'],
    ['Имя', 'original', 'Имя.png'],
    ['Имя', undefined, 'Имя.png'],
    ['a'.repeat(100), 'ru', `${'a'.repeat(80)} (RU).png`],
    // 79 letters and an emoji: the pair would end at unit 81, so it goes whole.
    ['b'.repeat(79) + emoji, null, `${'b'.repeat(79)}.png`],
    ['c'.repeat(78) + emoji, null, `${'c'.repeat(78)}${emoji}.png`],
  ])('%j in %j proposes %j', (name, lang, expected) => {
    expect(exportFileName(name, lang)).toBe(expected);
  });

  it('never leaves a lone surrogate', () => {
    for (let n = 0; n < 90; n++) {
      const cut = cutUtf16('x'.repeat(n % 3) + '😀'.repeat(45), 80);
      expect(cut.length).toBeLessThanOrEqual(80);
      expect(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(cut)).toBe(false);
    }
  });
});

describe('initials', () => {
  it.each([
    ['Анна Мария Петрова', 'АМ'],
    ['  ева  ', 'Е'],
    ['', '?'],
    ['   ', '?'],
    ['😀 smile', '😀S'],
    ['𝒜lpha beta', '𝒜B'],
  ])('%j gives %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('reducers', () => {
  it('a character reload applies only while it is the open one', () => {
    const open = libraryReducer(initialLibrary, { type: 'open', detail: detail('c1'), lastChat: null });
    const other = { ...detail('c2'), name: 'другой' };
    expect(libraryReducer(open, { type: 'reloaded', detail: other })).toBe(open);
    const renamed = { ...detail('c1'), name: 'Новое' };
    expect(libraryReducer(open, { type: 'reloaded', detail: renamed }).openCharacter?.name).toBe('Новое');
    expect(libraryReducer(initialLibrary, { type: 'reloaded', detail: renamed }).openCharacter).toBeNull();
  });

  it('a chat answer applies only to the chat still selected or open', () => {
    let s = chatsReducer(initialChats, { type: 'select', id: 'h1' });
    s = chatsReducer(s, { type: 'select', id: 'h2' });
    expect(chatsReducer(s, { type: 'loaded', detail: chatDetail('h1') }).openChat).toBeNull();
    s = chatsReducer(s, { type: 'loaded', detail: chatDetail('h2') });
    expect(s.openChat?.chat.id).toBe('h2');
    expect(chatsReducer(s, { type: 'reloaded', detail: chatDetail('h1') })).toBe(s);
    expect(chatsReducer(s, { type: 'pinned', id: 'h2', pinned: true }).openChat?.chat.pinned).toBe(true);
    expect(chatsReducer(s, { type: 'pinned', id: 'h1', pinned: true })).toBe(s);
    const renamed = { ...chatDetail('h2').chat, title: 'Новое' };
    expect(chatsReducer(s, { type: 'renamed', summary: renamed }).openChat?.chat.title).toBe('Новое');
    expect(chatsReducer(s, { type: 'close' })).toMatchObject({ openChat: null, selectedId: null });
  });

  it('progress of a character that is not being translated is ignored', () => {
    const p = { characterId: 'c1', done: 1, total: 4 };
    expect(translationReducer(initialTranslation, { type: 'progress', progress: p })).toBe(initialTranslation);
    let s = translationReducer(initialTranslation, { type: 'start', id: 'c1' });
    s = translationReducer(s, { type: 'progress', progress: p });
    expect(s.progress.c1).toEqual(p);
    s = translationReducer(s, { type: 'finish', id: 'c1' });
    expect(s).toEqual(initialTranslation);
    // A late event after the finish leaves nothing behind for the next start.
    expect(translationReducer(s, { type: 'progress', progress: p }).progress).toEqual({});
  });

  it('windows: the creators exclude each other, About closes the settings, locking keeps onboarding', () => {
    let s = initialSession(true);
    s = sessionReducer(s, { type: 'open', dialog: 'wizard' });
    s = sessionReducer(s, { type: 'open', dialog: 'quickCreate' });
    expect(s.dialogs).toMatchObject({ wizard: false, quickCreate: true });
    s = sessionReducer(s, { type: 'open', dialog: 'settings' });
    s = sessionReducer(s, { type: 'open', dialog: 'about' });
    expect(s.dialogs).toMatchObject({ settings: false, about: true });
    s = sessionReducer(s, { type: 'open', dialog: 'onboarding' });
    s = sessionReducer(s, { type: 'crop', src: 'data:x' });
    s = sessionReducer(s, { type: 'aiEdit', id: 'c1' });
    s = sessionReducer(s, { type: 'drop', active: true });
    s = sessionReducer(s, { type: 'locked' });
    expect(s.dialogs).toEqual({ settings: false, about: false, onboarding: true, wizard: false, quickCreate: false });
    expect(s).toMatchObject({ cropSource: null, aiEditId: null, dropActive: false });
  });

  it('notifications come and go by id', () => {
    const a = { id: newToastId(5, 0.5), kind: 'info' as const, text: 'a' };
    expect(a.id).toBe('5-8');
    const s = toastsReducer(toastsReducer([], { type: 'add', toast: a }), { type: 'add', toast: { ...a, id: 'b' } });
    expect(toastsReducer(s, { type: 'remove', id: a.id }).map((t) => t.id)).toEqual(['b']);
  });
});

describe('settings helpers', () => {
  it.each([
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['sepia', true, 'light'],
    [undefined, true, 'light'],
  ])('theme %j with a dark desktop %j shows %j', (setting, dark, expected) => {
    expect(shownTheme(setting, dark)).toBe(expected);
  });

  it('a form filled from the built-in fallback changes only what the user edited', () => {
    const stored = { ...BUILT_IN_SETTINGS, userName: 'Анна', chatModel: 'm1', hasApiKey: true };
    const edited = { ...BUILT_IN_SETTINGS, temperature: 0.5 };
    expect(mergeEdits(stored, BUILT_IN_SETTINGS, edited)).toEqual({ ...stored, temperature: 0.5 });
  });

  it.each([
    [{ hasApiKey: false, chatModel: 'm', translationModel: '' }, 'missing', '', null],
    [{ hasApiKey: true, chatModel: ' ', translationModel: '' }, 'unconfigured', 'Выберите модель nano-gpt в настройках', null],
    [{ hasApiKey: true, chatModel: '', translationModel: 't' }, 'checking', '', 't'],
    [{ hasApiKey: true, chatModel: 'c', translationModel: 't' }, 'checking', '', 'c'],
  ])('key state of %j', (s, status, error, model) => {
    expect(evaluateKey(s)).toEqual({ status, error, model });
  });
});

describe('key status', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const base = { hasApiKey: true, chatModel: 'a', translationModel: '' };

  it('two model changes within 2 s give one test, 2,200 ms after the second', async () => {
    const test = vi.fn(() => Promise.resolve('ok'));
    const { result, rerender } = renderHook(({ s }) => useKeyStatus(s, false, test), { initialProps: { s: base } });
    expect(result.current.status).toBe('checking');
    await act(() => vi.advanceTimersByTimeAsync(1000));
    rerender({ s: { ...base, chatModel: 'b' } });
    await act(() => vi.advanceTimersByTimeAsync(2199));
    expect(test).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(test.mock.calls).toEqual([['b']]);
    expect(result.current).toEqual({ status: 'ok', error: '' });
  });

  it('ignores the answer of a superseded test and shows a failure with its text', async () => {
    let answerFirst!: (v: unknown) => void;
    const test = vi
      .fn<(model: string) => Promise<unknown>>()
      .mockImplementationOnce(() => new Promise((r) => (answerFirst = r)))
      .mockImplementationOnce(() => Promise.reject('Неверный ключ'));
    const { result, rerender } = renderHook(({ s }) => useKeyStatus(s, false, test), { initialProps: { s: base } });
    await act(() => vi.advanceTimersByTimeAsync(2200));
    rerender({ s: { ...base, chatModel: 'b' } });
    await act(async () => answerFirst('ok'));
    expect(result.current.status).toBe('checking');
    await act(() => vi.advanceTimersByTimeAsync(2200));
    expect(result.current).toEqual({ status: 'error', error: 'Неверный ключ' });
  });

  it('tests nothing while locked or before the settings load', async () => {
    const test = vi.fn(() => Promise.resolve('ok'));
    const { rerender } = renderHook(({ s, locked }) => useKeyStatus(s, locked, test), {
      initialProps: { s: null as typeof base | null, locked: false },
    });
    rerender({ s: base, locked: true });
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(test).not.toHaveBeenCalled();
  });
});

describe('shortcut keys', () => {
  const k = (key: string, code: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey', boolean>>) =>
    shortcutOf({ key, code, ctrlKey: false, metaKey: false, shiftKey: false, ...mods });
  it.each([
    [k('L', 'KeyL', { ctrlKey: true, shiftKey: true }), 'lock'],
    [k('l', 'KeyL', { metaKey: true, shiftKey: true }), 'lock'],
    [k('Д', 'KeyL', { ctrlKey: true, shiftKey: true }), 'lock'],
    [k('l', 'KeyL', { ctrlKey: true }), null],
    [k(',', 'Comma', { metaKey: true }), 'settings'],
    [k('б', 'Comma', { ctrlKey: true }), 'settings'],
    [k('1', 'Digit1', { ctrlKey: true }), 'characters'],
    [k('2', 'Digit2', { metaKey: true }), 'chats'],
    [k('2', 'Digit2', {}), null],
    [k(',', 'Comma', { shiftKey: true }), null],
  ])('%#: %s', (got, expected) => {
    expect(got).toBe(expected);
  });
});

describe('storage', () => {
  beforeEach(() => localStorage.clear());

  it('reads guarded: absent or unreadable values give the default', () => {
    expect(readSidebarOpen()).toBe(true);
    localStorage.setItem('vennic:sidebar-open', '0');
    expect(readSidebarOpen()).toBe(false);
    localStorage.setItem('vennic:favorite-models', '{oops');
    expect(readJson('vennic:favorite-models', ['x'])).toEqual(['x']);
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(readSidebarOpen()).toBe(true);
    spy.mockRestore();
  });

  it('clearing removes every "vennic:" entry and nothing else', () => {
    localStorage.setItem('vennic:draft:1', 'a');
    localStorage.setItem('vennic:backdrop:1', '{}');
    localStorage.setItem('other', 'b');
    clearVennicStorage();
    expect(Object.keys(localStorage)).toEqual(['other']);
  });

  it('card paths keep ".png" in any letter case', () => {
    expect(cardPaths(['/a.PNG', '/b.png', '/c.jpg', '/d.png.txt', '/e.Png'])).toEqual(['/a.PNG', '/b.png', '/e.Png']);
  });
});
