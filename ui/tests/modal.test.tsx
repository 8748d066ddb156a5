// Every modal window keeps the keyboard inside itself: the focus starts in it,
// Tab and Shift+Tab wrap at its ends (and bring a focus that is outside back
// in), closing gives the focus back to what opened it, and Escape belongs to
// the topmost one alone. The small menus of the chat close on Escape.

import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateCheck } from '../src/api/types';
import CropDialog from '../src/components/CropDialog';
import ModelCombo from '../src/components/ModelCombo';
import Modal, { tabbablesOf } from '../src/components/Modal';
import AboutDialog from '../src/screens/about-updates/AboutDialog';
import UpdateDialog from '../src/screens/about-updates/UpdateDialog';
import ChatSettingsDialog from '../src/screens/chats/ChatSettingsDialog';
import GreetingSwitcher from '../src/screens/chats/GreetingSwitcher';
import ReplyLengthMenu from '../src/screens/chats/ReplyLengthMenu';
import { SuggestMenu } from '../src/screens/chats/Suggestions';
import QuickCreateDialog from '../src/screens/creator/QuickCreateDialog';
import SettingsDialog from '../src/screens/settings/SettingsDialog';
import { chatSettings, globalSettings } from './chatFixtures';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { stored } from './settingsFixture';

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
  bridge.on('default_prompts', () => ({ systemPrompt: '', nsfwPrompt: '', memoryPrompt: '' }));
});

const requiredUpdate: UpdateCheck = {
  currentVersion: '0.10.25',
  latestVersion: '0.12.0',
  updateAvailable: true,
  required: true,
  downloadUrl: 'https://example.org/vennic.tar.gz',
  notes: 'Быстрее',
  publishedAt: '2026-03-05',
  mandatory: true,
  minimumVersion: '0.11.0',
  releases: [],
};

/** A page with a button that opens `dialog`; the dialog gets its close callback. */
function Opener({ dialog }: { dialog: (close: () => void) => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button">Фон</button>
      <button type="button" onClick={() => setOpen(true)}>
        Открыть
      </button>
      {open && dialog(() => setOpen(false))}
    </>
  );
}

const noop = () => {};
const firstField = (root: HTMLElement) =>
  tabbablesOf(root).find((el) => el.matches('input, textarea, select') && el.getAttribute('role') !== 'combobox')!;
const dialogs: Array<[string, (close: () => void) => ReactNode, (root: HTMLElement) => HTMLElement]> = [
  [
    'Settings with a stored key',
    (close) => (
      <SettingsDialog
        settings={stored}
        models={[]}
        modelsLoading={false}
        pinEnabled={false}
        onClose={close}
        onSave={async () => {}}
        onRefreshModels={noop}
        onDeleteAllCharacters={async () => {}}
        onDeleteAllChats={async () => {}}
        onDeleteAllSettings={async () => {}}
        onPinChanged={noop}
        onLockNow={noop}
      />
    ),
    firstField,
  ],
  [
    'About',
    (close) => <AboutDialog checkingUpdates={false} onClose={close} onCheckUpdates={noop} onOpenHistory={noop} />,
    () => screen.getAllByRole('button', { name: 'Закрыть' }).find((b) => b.classList.contains('primary'))!,
  ],
  [
    'chat settings',
    (close) => (
      <ChatSettingsDialog
        settings={chatSettings()}
        profile={globalSettings()}
        models={[]}
        modelsLoading={false}
        onRefreshModels={noop}
        onClose={close}
        onSave={async () => {}}
      />
    ),
    firstField,
  ],
  [
    'a required update',
    (close) => <UpdateDialog update={requiredUpdate} history={null} onClose={close} onDownload={noop} />,
    () => screen.getByRole('button', { name: /Скачать/ }),
  ],
  [
    'crop',
    (close) => <CropDialog src="data:image/png;base64,iVBORw0KGgo=" onCancel={close} onDone={noop} />,
    () => screen.getByRole('slider'),
  ],
  [
    'quick creation',
    (close) => <QuickCreateDialog onClose={close} onCreated={noop} />,
    (root) => tabbablesOf(root).find((el) => el.matches('input, textarea, select'))!,
  ],
];

describe('modal windows', () => {
  it.each(dialogs)('%s: focus on open, Tab kept inside, focus back on close', (_name, dialog, expectedFirst) => {
    render(<Opener dialog={dialog} />);
    const opener = screen.getByRole('button', { name: 'Открыть' });
    opener.focus();
    fireEvent.click(opener);
    const root = screen.getByRole('dialog');
    expect(root.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(expectedFirst(root));

    const all = tabbablesOf(root);
    expect(all.length).toBeGreaterThan(0);
    const [first, last] = [all[0], all[all.length - 1]];
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(first);
    // Shift+Tab as WebKitGTK reports it (ISO_Left_Tab).
    fireEvent.keyDown(first, { key: 'Unidentified', code: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
    // A focus that got behind the window comes back in with the next Tab.
    screen.getByRole('button', { name: 'Фон' }).focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(first);

    const close = screen.queryAllByRole('button', { name: /^(Закрыть|Отмена|Отменить)$/ });
    if (close.length > 0) {
      fireEvent.click(close[close.length - 1]);
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(document.activeElement).toBe(opener);
    }
  });

  it('only the topmost of two open windows holds the keyboard', () => {
    render(
      <>
        <AboutDialog checkingUpdates={false} onClose={noop} onCheckUpdates={noop} onOpenHistory={noop} />
        <UpdateDialog update={{ ...requiredUpdate, required: false }} history={null} onClose={noop} onDownload={noop} />
      </>,
    );
    const [about, update] = screen.getAllByRole('dialog');
    expect(update.contains(document.activeElement)).toBe(true);
    tabbablesOf(about)[0].focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(tabbablesOf(update)[0]);
  });
});

interface Layer {
  name: string;
  /** Without it the layer has no Escape action (like the crop dialog). */
  closes?: boolean;
  busy?: boolean;
}

/** Modals stacked in the given order; each Escape action that accepts removes its layer. */
function Stack({ initial }: { initial: Layer[] }) {
  const [layers, setLayers] = useState(initial);
  const remove = (name: string) => setLayers((all) => all.filter((l) => l.name !== name));
  return (
    <>
      {layers.map((l) => (
        <Modal
          key={l.name}
          overlayClassName="overlay"
          className="modal"
          label={l.name}
          onEscape={
            l.closes
              ? () => {
                  if (!l.busy) remove(l.name);
                }
              : undefined
          }
        >
          <button type="button" onClick={() => remove(l.name)}>
            {`убрать ${l.name}`}
          </button>
          <button
            type="button"
            onClick={() => setLayers((all) => all.map((x) => (x.name === l.name ? { ...x, busy: false } : x)))}
          >
            {`готово ${l.name}`}
          </button>
        </Modal>
      ))}
    </>
  );
}

describe('Escape and the modal stack', () => {
  const escape = () => fireEvent.keyDown(window, { key: 'Escape' });
  const shown = () => screen.queryAllByRole('dialog').map((d) => d.getAttribute('aria-label'));

  it('closes the topmost modal only, one per press; a modal without an Escape action shields those under it', () => {
    render(<Stack initial={[{ name: 'A', closes: true }, { name: 'B' }, { name: 'C', closes: true }]} />);
    escape();
    expect(shown()).toEqual(['A', 'B']);
    escape();
    expect(shown()).toEqual(['A', 'B']);
    fireEvent.click(screen.getByText('убрать B'));
    // Pressed inside the modal (the focus is back under it) the key still counts once.
    fireEvent.keyDown(screen.getByText('убрать A'), { key: 'Escape' });
    expect(shown()).toEqual([]);
  });

  it('a busy dialog refuses, and what lies under it stays too, until it is idle', () => {
    render(<Stack initial={[{ name: 'A', closes: true }, { name: 'B', closes: true, busy: true }]} />);
    escape();
    escape();
    expect(shown()).toEqual(['A', 'B']);
    fireEvent.click(screen.getByText('готово B'));
    escape();
    expect(shown()).toEqual(['A']);
  });

  it('a key already handled inside the modal (an open picker) leaves it open', () => {
    render(<Stack initial={[{ name: 'A', closes: true }]} />);
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    event.preventDefault();
    act(() => {
      screen.getByText('убрать A').dispatchEvent(event);
    });
    expect(shown()).toEqual(['A']);
  });

  it('the About dialog closes on Escape only while the update dialog above it is gone', () => {
    const onAboutClose = vi.fn();
    const { rerender } = render(
      <>
        <AboutDialog checkingUpdates={false} onClose={onAboutClose} onCheckUpdates={noop} onOpenHistory={noop} />
        <UpdateDialog update={{ ...requiredUpdate, required: false }} history={null} onClose={noop} onDownload={noop} />
      </>,
    );
    escape();
    expect(onAboutClose).not.toHaveBeenCalled();
    rerender(<AboutDialog checkingUpdates={false} onClose={onAboutClose} onCheckUpdates={noop} onOpenHistory={noop} />);
    escape();
    expect(onAboutClose).toHaveBeenCalledTimes(1);
  });
});

describe('small menus close on Escape', () => {
  const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

  it('"Подсказать" and its surroundings: Escape closes the menu alone', () => {
    const onClose = vi.fn();
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    render(
      <SuggestMenu
        open
        nsfw={false}
        canImprove={false}
        disabled={false}
        onToggle={noop}
        onClose={onClose}
        onChoose={noop}
      />,
    );
    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
    window.removeEventListener('keydown', outer);
  });

  it('"Длина:"', () => {
    render(
      <ReplyLengthMenu
        chatId="h1"
        settings={chatSettings()}
        onError={noop}
        onChatsChanged={noop}
        onChatUpdated={noop}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /Длина:/ }));
    expect(screen.getByRole('menu')).toBeTruthy();
    escape();
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the greeting menu', () => {
    render(<GreetingSwitcher index={0} count={3} switching={false} onChoose={noop} />);
    fireEvent.click(screen.getByRole('button', { name: /Приветствие/ }));
    expect(screen.getByRole('menu')).toBeTruthy();
    escape();
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the model picker, without closing the dialog around it', () => {
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    const models = [
      { id: 'a', ownedBy: '' },
      { id: 'b', ownedBy: '' },
    ];
    render(<ModelCombo value="a" models={models} onChange={noop} ariaLabel="Модель" />);
    act(() => screen.getByRole('combobox').focus());
    expect(screen.getByRole('listbox')).toBeTruthy();
    escape();
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(outer).not.toHaveBeenCalled();
    window.removeEventListener('keydown', outer);
  });
});
