import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ReleaseEntry, UpdateCheck } from '../src/api/types';
import AboutDialog from '../src/screens/about-updates/AboutDialog';
import { APP_VERSION } from '../src/api/client';
import UpdateBanner from '../src/screens/about-updates/UpdateBanner';
import UpdateDialog from '../src/screens/about-updates/UpdateDialog';
import { formatReleaseDate, isUpdatePostponed, useUpdates } from '../src/state/updates';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

const KEY = 'vennic:update-postponed';

function result(over: Partial<UpdateCheck> = {}): UpdateCheck {
  return {
    currentVersion: '0.10.25',
    latestVersion: '0.12.0',
    updateAvailable: true,
    required: false,
    downloadUrl: 'https://example.org/vennic.tar.gz',
    notes: 'Быстрее и стабильнее',
    publishedAt: '2026-03-05',
    mandatory: false,
    minimumVersion: '',
    releases: [],
    ...over,
  };
}

const release = (over: Partial<ReleaseEntry> = {}): ReleaseEntry => ({
  version: '0.12.0',
  publishedAt: '2026-03-05',
  title: 'Большое обновление',
  notes: ['Новый экран', 'Исправления'],
  downloadUrl: '',
  mandatory: false,
  ...over,
});

/** The update parts wired the way App wires them. */
function Shell({ toasts, about = true }: { toasts: Array<[string, string]>; about?: boolean }) {
  const u = useUpdates((kind, text) => toasts.push([kind, text]));
  return (
    <>
      <button onClick={() => void u.runUpdateCheck(false)}>auto-check</button>
      <button onClick={() => u.closeForLock()}>lock</button>
      {about && (
        <AboutDialog
          checkingUpdates={u.checking}
          onClose={() => toasts.push(['about', 'closed'])}
          onCheckUpdates={() => void u.runUpdateCheck(true)}
          onOpenHistory={() => void u.openReleaseHistory()}
        />
      )}
      {u.bannerShown && u.update && u.update.updateAvailable && !u.update.required && (
        <UpdateBanner
          update={u.update}
          onOpen={u.openDialog}
          onDownload={() => void u.openDownload(u.update!.downloadUrl)}
          onDismiss={u.postponeUpdate}
        />
      )}
      {u.dialogOpen && (
        <UpdateDialog update={u.update} history={u.history} onClose={u.closeDialog} onDownload={(url) => void u.openDownload(url)} />
      )}
    </>
  );
}

const dialog = () => screen.queryByRole('dialog', { name: /обновлени/i });

describe('formatReleaseDate', () => {
  it.each([
    ['2026-03-05', 'Europe/Moscow', '5 марта 2026 г.'],
    ['2026-03-05', 'America/New_York', '5 марта 2026 г.'],
    ['2026-03-05T22:30:00Z', 'Europe/Moscow', '6 марта 2026 г.'],
    ['2026-03-05T22:30:00Z', 'America/New_York', '5 марта 2026 г.'],
    ['2026-03-06T02:00:00+03:00', 'America/New_York', '5 марта 2026 г.'],
    ['скоро', 'Europe/Moscow', 'скоро'],
    ['', 'Europe/Moscow', ''],
  ])('%s in %s', (text, zone, shown) => {
    expect(formatReleaseDate(text, zone)).toBe(shown);
  });
});

describe('isUpdatePostponed', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    ['absent', null, false],
    ['that version, later', JSON.stringify({ version: '0.12.0', until: 2000 }), true],
    ['until as a numeric text', JSON.stringify({ version: '0.12.0', until: '2000' }), true],
    ['that version, past', JSON.stringify({ version: '0.12.0', until: 999 }), false],
    ['another version', JSON.stringify({ version: '0.11.0', until: 2000 }), false],
    ['not JSON', '{oops', false],
    ['not an object', '12', false],
  ])('%s', (_name, stored, postponed) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(isUpdatePostponed('0.12.0', 1000)).toBe(postponed);
  });
});

describe('update banner and dialog', () => {
  let bridge: FakeBridge;
  let toasts: Array<[string, string]>;
  beforeEach(() => {
    localStorage.clear();
    bridge = installFakeBridge();
    toasts = [];
  });

  it('announces an optional update; download keeps it, "Позже" postpones that version for a day', async () => {
    bridge.on('check_updates', () => result());
    bridge.on('open_external', () => {
      throw 'Не удалось открыть ссылку: No such file or directory';
    });
    render(<Shell toasts={toasts} about={false} />);
    fireEvent.click(screen.getByText('auto-check'));
    const banner = await screen.findByRole('status');
    expect(banner.className).toContain('update-banner');
    expect(within(banner).getByText('Доступна версия 0.12.0')).toBeTruthy();
    expect(within(banner).getByText('Быстрее и стабильнее').className).toBe('update-banner-notes');

    fireEvent.click(within(banner).getByText('Скачать'));
    await waitFor(() => expect(bridge.calls.at(-1)).toEqual({ cmd: 'open_external', args: { url: 'https://example.org/vennic.tar.gz' } }));
    await waitFor(() => expect(toasts).toEqual([['error', 'Не удалось открыть ссылку: No such file or directory']]));
    expect(screen.getByRole('status')).toBe(banner);
    toasts.length = 0;

    const before = Date.now();
    fireEvent.click(within(banner).getByTitle('Позже'));
    expect(screen.queryByRole('status')).toBeNull();
    const stored = JSON.parse(localStorage.getItem(KEY)!);
    expect(stored.version).toBe('0.12.0');
    expect(stored.until - before).toBeGreaterThanOrEqual(86_400_000);
    expect(stored.until - Date.now()).toBeLessThanOrEqual(86_400_000);

    // The automatic check stays quiet for that version, a newer one is announced.
    fireEvent.click(screen.getByText('auto-check'));
    await waitFor(() => expect(bridge.calls.filter((c) => c.cmd === 'check_updates')).toHaveLength(2));
    await act(async () => {});
    expect(screen.queryByRole('status')).toBeNull();
    bridge.on('check_updates', () => result({ latestVersion: '0.13.0', notes: '' }));
    fireEvent.click(screen.getByText('auto-check'));
    expect(await screen.findByText('Доступна версия 0.13.0')).toBeTruthy();
    expect(screen.getByText('Вышло обновление Vennic.')).toBeTruthy();

    // A later check without an update clears the banner.
    bridge.on('check_updates', () => result({ updateAvailable: false, latestVersion: '0.10.25' }));
    fireEvent.click(screen.getByText('auto-check'));
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect(toasts).toEqual([]);
  });

  it('offers no download for an address that is not https', async () => {
    for (const url of ['http://example.org/v.tar.gz', 'file:///etc/passwd', 'javascript:alert(1)']) {
      bridge.on('check_updates', () => result({ downloadUrl: url, releases: [release()] }));
      const { unmount } = render(<Shell toasts={toasts} about={false} />);
      fireEvent.click(screen.getByText('auto-check'));
      const banner = await screen.findByRole('status');
      expect(within(banner).queryByText('Скачать')).toBeNull();
      fireEvent.click(within(banner).getByText('Что нового'));
      expect(within(dialog()!).getByText('Большое обновление')).toBeTruthy();
      expect(screen.queryByText(/Скачать/)).toBeNull();
      expect(screen.queryByText(/устанавливается вручную/)).toBeNull();
      unmount();
    }
    expect(bridge.calls.some((c) => c.cmd === 'open_external')).toBe(false);
  });

  it('"Что нового" opens the update view with its releases; closing clears it', async () => {
    bridge.on('check_updates', () =>
      result({ releases: [release(), release({ version: '0.11.0', title: '', publishedAt: '', notes: [] })] }),
    );
    bridge.on('open_external', () => null);
    render(<Shell toasts={toasts} about={false} />);
    fireEvent.click(screen.getByText('auto-check'));
    fireEvent.click(await screen.findByText('Что нового'));
    expect(screen.queryByRole('status')).toBeNull();
    const d = dialog()!;
    expect(within(d).getByText('Доступно обновление')).toBeTruthy();
    expect(within(d).getByText('Установлена 0.10.25 · новая 0.12.0')).toBeTruthy();
    expect(within(d).getByText('Ваша версия: 0.10.25')).toBeTruthy();
    expect(within(d).getByText('Новая версия: 0.12.0')).toBeTruthy();
    expect(within(d).queryByText(/обязательно/)).toBeNull();
    expect(within(d).getByText('0.12.0 · 5 марта 2026 г.')).toBeTruthy();
    expect(within(d).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Новый экран', 'Исправления']);
    expect(within(d).getByText('Версия 0.11.0')).toBeTruthy();
    expect(within(d).getByText('0.11.0 ·', { normalizer: (s) => s.trim() })).toBeTruthy();
    expect(within(d).getByText(/устанавливается вручную/)).toBeTruthy();
    fireEvent.click(within(d).getByText('Скачать 0.12.0'));
    await waitFor(() => expect(bridge.calls.at(-1)?.cmd).toBe('open_external'));
    expect(dialog()).toBe(d);

    fireEvent.mouseDown(d);  // inside the window: stays
    expect(dialog()).toBe(d);
    fireEvent.mouseDown(d.parentElement!);
    expect(dialog()).toBeNull();
  });

  it('shows the notes, or that there are none, when the list is empty', async () => {
    for (const [notes, shown] of [
      ['  Первая строка\nВторая строка  ', 'Первая строка\nВторая строка'],
      ['   ', 'Список изменений пока пуст.'],
    ]) {
      const { unmount } = render(<UpdateDialog update={result({ notes })} history={null} onClose={() => {}} onDownload={() => {}} />);
      const p = dialog()!.querySelector('.update-notes, .update-empty')!;
      expect(p.textContent).toBe(shown);
      unmount();
    }
  });

  it('a required update blocks the window; the history view leads back to it', async () => {
    bridge.on('check_updates', () => result({ required: true, mandatory: true, releases: [release()] }));
    bridge.on('release_history', () => [release({ version: '0.12.0', title: 'Ноль двенадцать' }), release({ version: '0.9.0', title: 'Старая' })]);
    render(<Shell toasts={toasts} />);
    fireEvent.click(screen.getByText('Проверить обновления'));
    await waitFor(() => expect(dialog()).toBeTruthy());
    let d = dialog()!;
    expect(screen.queryByRole('status')).toBeNull();
    expect(within(d).getByText('Это обновление обязательно. Продолжить работу можно после установки.')).toBeTruthy();
    expect(within(d).queryByTitle('Закрыть')).toBeNull();
    expect(within(d).queryByText('Закрыть')).toBeNull();
    expect(within(d).getByText('Скачать 0.12.0')).toBeTruthy();
    fireEvent.mouseDown(d.parentElement!);
    expect(dialog()).toBe(d);
    // Escape reaches the About dialog below only while nothing lies above it.
    // The dialog lies above once it has taken the focus (it joins the stack
    // of modals in the same effect); on a busy machine that comes after it
    // is drawn.
    await waitFor(() => expect(d.contains(document.activeElement)).toBe(true));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(toasts).toEqual([]);

    // Locking closes even the blocking dialog; the history then opens above
    // About, and leaving it returns to the update, never to nothing.
    fireEvent.click(screen.getByText('lock'));
    expect(dialog()).toBeNull();
    fireEvent.click(screen.getByText('История обновлений'));
    await waitFor(() => expect(screen.getByText('Все выпущенные версии Vennic')).toBeTruthy());
    d = dialog()!;
    expect(within(d).getByText('Старая')).toBeTruthy();
    expect(within(d).queryByText(/Скачать/)).toBeNull();
    fireEvent.click(within(d).getByText('Закрыть'));
    d = dialog()!;
    expect(within(d).getByText('Доступно обновление')).toBeTruthy();
    expect(within(d).getByText('Скачать 0.12.0')).toBeTruthy();
    expect(within(d).queryByText('Закрыть')).toBeNull();
  });

  it.each([
    ['an http address', 'http://downloads.example.org/v.tar.gz'],
    ['no address', ''],
    ['a file address', 'file:///tmp/vennic.tar.gz'],
  ])('a required update with %s shows the version and the notes, and closes with "Закрыть"', async (_name, downloadUrl) => {
    bridge.on('check_updates', () => result({ required: true, mandatory: true, downloadUrl }));
    render(<Shell toasts={toasts} about={false} />);
    fireEvent.click(screen.getByText('auto-check'));
    await waitFor(() => expect(dialog()).toBeTruthy());
    const d = dialog()!;
    expect(within(d).getByText('Новая версия: 0.12.0')).toBeTruthy();
    expect(within(d).getByText('Быстрее и стабильнее')).toBeTruthy();
    expect(within(d).queryByText(/Скачать/)).toBeNull();
    expect(within(d).queryByText(/Продолжить работу можно после установки/)).toBeNull();
    expect(within(d).getByTitle('Закрыть')).toBeTruthy();
    fireEvent.click(within(d).getByText('Закрыть', { selector: 'footer button' }));
    expect(dialog()).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === 'open_external')).toEqual([]);
  });

  it('manual checks report their outcome, automatic ones stay silent', async () => {
    bridge.on('check_updates', () => result({ updateAvailable: false, latestVersion: '0.10.25' }));
    render(<Shell toasts={toasts} />);
    fireEvent.click(screen.getByText('auto-check'));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    fireEvent.click(screen.getByText('Проверить обновления'));
    await waitFor(() => expect(toasts).toEqual([['success', 'У вас последняя версия Vennic']]));

    // What a build without a web host answers: silent at start, said when asked.
    bridge.on('check_updates', () => {
      throw 'Сайт обновлений не задан при сборке';
    });
    fireEvent.click(screen.getByText('auto-check'));
    fireEvent.click(screen.getByText('Проверить обновления'));
    await waitFor(() => expect(toasts).toHaveLength(2));
    expect(toasts[1]).toEqual(['error', 'Сайт обновлений не задан при сборке']);

    // A postponed version is still announced when the user asks.
    localStorage.setItem(KEY, JSON.stringify({ version: '0.12.0', until: Date.now() + 60_000 }));
    bridge.on('check_updates', () => result());
    fireEvent.click(screen.getByText('auto-check'));
    await waitFor(() => expect(bridge.calls.filter((c) => c.cmd === 'check_updates')).toHaveLength(5));
    await act(async () => {});
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByText('Проверить обновления'));
    expect(await screen.findByRole('status')).toBeTruthy();

    bridge.on('release_history', () => {
      throw 'Сервер обновлений ответил ошибкой 404 Not Found';
    });
    fireEvent.click(screen.getByText('История обновлений'));
    await waitFor(() => expect(toasts.at(-1)).toEqual(['error', 'Сервер обновлений ответил ошибкой 404 Not Found']));
    expect(dialog()).toBeNull();
  });
});

describe('AboutDialog', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it('shows the shell version, or its own when the shell fails', async () => {
    bridge.onShell('version', () => '99.0.0');
    const { unmount } = render(<AboutDialog checkingUpdates={false} onClose={() => {}} onCheckUpdates={() => {}} onOpenHistory={() => {}} />);
    expect(await screen.findByText('версия 99.0.0')).toBeTruthy();
    unmount();
    bridge.onShell('version', () => {
      throw 'no shell';
    });
    render(<AboutDialog checkingUpdates={false} onClose={() => {}} onCheckUpdates={() => {}} onOpenHistory={() => {}} />);
    await waitFor(() => expect(bridge.shellCalls.filter((c) => c.op === 'version')).toHaveLength(2));
    expect(screen.getByText('версия ' + APP_VERSION)).toBeTruthy();
  });

  it('states Linux facts, switches tabs, and closes on Escape from either tab', () => {
    const closed: string[] = [];
    const { rerender } = render(
      <AboutDialog checkingUpdates={false} onClose={() => closed.push('x')} onCheckUpdates={() => closed.push('check')} onOpenHistory={() => {}} />,
    );
    const about = screen.getByRole('dialog', { name: 'О приложении' });
    expect(about.className).toBe('about-window');
    expect(within(about).getByText('~/.local/share/com.vennic.desktop')).toBeTruthy();
    expect(within(about).getByText('Secret Service')).toBeTruthy();
    expect(within(about).getByText('Ctrl+,')).toBeTruthy();
    expect(about.textContent).not.toMatch(/Mac|⌘|Library/);

    const tabs = about.querySelector('.about-tabs')!;
    fireEvent.click(within(tabs as HTMLElement).getByText('Приватность'));
    expect(within(tabs as HTMLElement).getByText('Приватность').closest('button')!.className).toBe('active');
    expect(about.querySelector('.about-path')!.textContent).toBe('~/.local/share/com.vennic.desktop');
    expect(about.textContent).toMatch(/фотография и ваше описание, а при ИИ-редактировании — вся карточка/);
    expect(about.textContent).not.toMatch(/Mac|Keychain Access/);
    (within(tabs as HTMLElement).getByText('Приватность').closest('button') as HTMLElement).focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(closed).toEqual(['x']);

    fireEvent.click(screen.getByText('Проверить обновления'));
    expect(closed).toEqual(['x', 'check']);
    rerender(<AboutDialog checkingUpdates onClose={() => {}} onCheckUpdates={() => {}} onOpenHistory={() => {}} />);
    const check = screen.getByText('Проверить обновления').closest('button')!;
    expect(check.disabled).toBe(true);
    expect(check.querySelector('.spinner')).toBeTruthy();
  });
});
