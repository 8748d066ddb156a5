import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  CHARACTERS_CHANGED,
  TRANSLATE_PROGRESS,
  appVersion,
  confirmDialog,
  listenDragDrop,
  listenEvent,
  openFileDialog,
  saveFileDialog,
  setNativeTheme,
  startWindowDrag,
  toggleMaximizeOnDoubleClick,
} from '../src/api/shell';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

/** A header-like drag area with the controls that keep their own meaning. */
function DragArea() {
  return (
    <header data-testid="area" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
      <span data-testid="title">Персонажи</span>
      <button>
        <span data-testid="button-icon">+</span>
      </button>
      <a href="#x">ссылка</a>
      <input aria-label="поиск" />
      <textarea aria-label="текст" />
      <select aria-label="выбор" />
      <details>
        <summary>ещё</summary>
      </details>
      <div data-no-drag>
        <span data-testid="no-drag-child">меню</span>
      </div>
    </header>
  );
}

const drags = (bridge: FakeBridge) => bridge.shellCalls.filter((c) => c.op === 'start_drag').length;
const maximises = (bridge: FakeBridge) => bridge.shellCalls.filter((c) => c.op === 'toggle_maximize').length;

describe('startWindowDrag', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    render(<DragArea />);
  });

  const press = (el: Element, button = 0) => fireEvent.mouseDown(el, { button, clientX: 100, clientY: 50 });
  const moveBy = (dx: number, dy: number) => fireEvent.mouseMove(window, { clientX: 100 + dx, clientY: 50 + dy });

  it.each([
    [3, 0, 0],
    [0, -3, 0],
    [2, 2, 0],
    [4, 0, 1],
    [0, -4, 1],
    [3, 3, 1],
  ])('a move of (%i, %i) from the press starts %i drag', (dx, dy, expected) => {
    press(screen.getByTestId('title'));
    moveBy(dx, dy);
    expect(drags(bridge)).toBe(expected);
  });

  it('asks once, after the threshold is crossed, however far the pointer goes on', () => {
    press(screen.getByTestId('area'));
    moveBy(1, 0);
    moveBy(3, 0);
    expect(drags(bridge)).toBe(0);
    moveBy(5, 0);
    moveBy(30, 10);
    expect(drags(bridge)).toBe(1);
  });

  it('stops watching on a release before the threshold', () => {
    press(screen.getByTestId('area'));
    moveBy(2, 0);
    fireEvent.mouseUp(window, { clientX: 102, clientY: 50 });
    moveBy(20, 0);
    expect(drags(bridge)).toBe(0);
  });

  it('lets a new press replace an unfinished watch', () => {
    press(screen.getByTestId('area'));
    fireEvent.mouseDown(screen.getByTestId('title'), { button: 0, clientX: 200, clientY: 50 });
    // Far from the first press, but within the threshold of the second.
    fireEvent.mouseMove(window, { clientX: 202, clientY: 50 });
    expect(drags(bridge)).toBe(0);
    fireEvent.mouseMove(window, { clientX: 204, clientY: 50 });
    expect(drags(bridge)).toBe(1);
  });

  it.each([
    ['a button', () => screen.getByRole('button')],
    ['an icon inside a button', () => screen.getByTestId('button-icon')],
    ['a link', () => screen.getByText('ссылка')],
    ['an input', () => screen.getByLabelText('поиск')],
    ['a text area', () => screen.getByLabelText('текст')],
    ['a select box', () => screen.getByLabelText('выбор')],
    ['a details summary', () => screen.getByText('ещё')],
    ['an element inside data-no-drag', () => screen.getByTestId('no-drag-child')],
  ])('ignores a press on %s', (_label, target) => {
    press(target());
    moveBy(10, 0);
    expect(drags(bridge)).toBe(0);
  });

  it('ignores the right button', () => {
    press(screen.getByTestId('title'), 2);
    moveBy(10, 0);
    expect(drags(bridge)).toBe(0);
  });

  it('swallows a failing shell call', async () => {
    bridge.onShell('start_drag', () => {
      throw 'no window';
    });
    press(screen.getByTestId('title'));
    moveBy(10, 0);
    expect(drags(bridge)).toBe(1);
    await new Promise((r) => setTimeout(r, 0));
  });
});

describe('toggleMaximizeOnDoubleClick', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    render(<DragArea />);
  });

  it('toggles on a left double click on the area and suppresses the default', () => {
    const notPrevented = fireEvent.doubleClick(screen.getByTestId('title'), { button: 0 });
    expect(notPrevented).toBe(false);
    expect(maximises(bridge)).toBe(1);
  });

  it.each([
    ['on a button', () => screen.getByTestId('button-icon'), 0],
    ['on a data-no-drag element', () => screen.getByTestId('no-drag-child'), 0],
    ['with another button', () => screen.getByTestId('title'), 1],
  ])('does nothing %s', (_label, target, button) => {
    const notPrevented = fireEvent.doubleClick(target(), { button });
    expect(notPrevented).toBe(true);
    expect(maximises(bridge)).toBe(0);
  });
});

describe('confirmDialog', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  const ask = () =>
    confirmDialog('Удалить персонажа «Ада»?', { title: 'Удаление', kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' });

  it('opens the question box with exactly the two labels', async () => {
    bridge.onShell('dialog_confirm', () => true);
    await expect(ask()).resolves.toBe(true);
    expect(bridge.shellCalls).toEqual([
      {
        op: 'dialog_confirm',
        args: {
          message: 'Удалить персонажа «Ада»?',
          title: 'Удаление',
          kind: 'warning',
          okLabel: 'Удалить',
          cancelLabel: 'Отмена',
        },
      },
    ]);
  });

  it.each([
    ['the cancelling button', () => false],
    ['an answer that is not true', () => 'Удалить'],
    ['a box that fails to open', () => { throw 'dialog failed'; }],
  ])('answers false for %s', async (_label, answer) => {
    bridge.onShell('dialog_confirm', answer);
    await expect(ask()).resolves.toBe(false);
  });
});

describe('other shell services', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it('passes dialog options through and answers the chosen paths', async () => {
    bridge.onShell('dialog_open', (args) => (args.multiple ? ['/a.png', '/b.png'] : null));
    bridge.onShell('dialog_save', () => '/home/u/Ада.png');
    const filters = [{ name: 'Character Card PNG', extensions: ['png'] }];

    await expect(openFileDialog({ multiple: true, filters })).resolves.toEqual(['/a.png', '/b.png']);
    await expect(openFileDialog({ multiple: false, filters, title: 'Карточка' })).resolves.toBeNull();
    await expect(saveFileDialog({ defaultPath: 'Ада.png', filters })).resolves.toBe('/home/u/Ада.png');
    expect(bridge.shellCalls.map((c) => [c.op, c.args])).toEqual([
      ['dialog_open', { multiple: true, filters }],
      ['dialog_open', { multiple: false, filters, title: 'Карточка' }],
      ['dialog_save', { defaultPath: 'Ада.png', filters }],
    ]);
  });

  it('reads the version and sets the native theme, ignoring a failure', async () => {
    bridge.onShell('version', () => '0.10.25');
    bridge.onShell('set_theme', () => {
      throw 'unsupported';
    });
    await expect(appVersion()).resolves.toBe('0.10.25');
    setNativeTheme('dark');
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.shellCalls.at(-1)).toEqual({ op: 'set_theme', args: { theme: 'dark' } });
  });

  it('subscribes to application and drag-and-drop events until unsubscribed', () => {
    const got: unknown[] = [];
    const stopChanged = listenEvent(CHARACTERS_CHANGED, () => got.push('changed'));
    const stopProgress = listenEvent(TRANSLATE_PROGRESS, (p) => got.push(p.done));
    const stopDrop = listenDragDrop((e) => got.push(e.type));

    bridge.emit('characters:changed', null);
    bridge.emit('translate-progress', { characterId: 'c1', done: 3, total: 9 });
    bridge.emit('vennic://drag-drop', { type: 'drop', paths: ['/a.png'] });
    stopChanged();
    stopProgress();
    stopDrop();
    bridge.emit('characters:changed', null);
    bridge.emit('vennic://drag-drop', { type: 'leave' });

    expect(got).toEqual(['changed', 3, 'drop']);
  });

  it('answers a harmless unsubscriber without the bridge', () => {
    delete window.__VENNIC__;
    expect(() => listenDragDrop(() => {})()).not.toThrow();
  });
});
