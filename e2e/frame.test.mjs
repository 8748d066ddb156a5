// The application frame in the real window, walked the way a user does:
// a locked start shows only the lock screen, the PIN typed on the keyboard
// opens the frame, Ctrl+Shift+L locks again (also over the creator wizard),
// Ctrl+1 / Ctrl+2 switch screens and ask first while a card has unsaved
// edits, Tab stays inside Settings, the sidebar's theme switch styles the
// page and the window and survives a restart, a card dragged from another
// window is imported, and a lock-out counts down.
// Screenshots of the frame in both themes go to $VENNIC_E2E_OUT.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring). The app gets a data directory of
// its own; the model service is a loopback fake.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, sleep } from './lib/webdriver.mjs';
import { startModelService } from './lib/model_service.mjs';
import { answerNative, findWindow, screenshotWindow, windowGeometry, windowGone, windowProperty, xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const HERE = dirname(fileURLToPath(import.meta.url));
const PIN = '2468';

assert.ok(BINARY && OUT, 'run through scripts/test.d/e2e.sh');

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;
const lockShown = `function () { return !!document.querySelector('.lock-screen'); }`;
const pinFocused = `function () { return document.activeElement === document.querySelector('.lock-pin-input'); }`;
const frameOpen = `function () { const a = document.querySelector('.app'); return !!a && !a.classList.contains('is-locked') && !document.querySelector('.lock-screen'); }`;

const call = (session, cmd, args = {}) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);

async function value(session, cmd, args) {
  const r = await call(session, cmd, args);
  assert.ok(!('rejected' in r), `${cmd}: ${r.rejected}`);
  return r.value;
}

/** Presses keys on the real keyboard into the app window. */
async function keys(id, ...combos) {
  xdotool('windowactivate', '--sync', id);
  for (const c of combos) {
    xdotool('key', '--clearmodifiers', c);
    await sleep(60);
  }
}

const typePin = (id) => keys(id, ...PIN.split(''));

/** A real left click on the centre of the first element `selector` matches whose text starts with `text`. */
async function clickOn(session, id, selector, text = '') {
  const r = await session.exec((s, t) => {
    const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim().startsWith(t));
    const b = el.getBoundingClientRect();
    return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];
  }, selector, text);
  xdotool('windowactivate', '--sync', id);
  xdotool('mousemove', '--window', id, String(r[0]), String(r[1]));
  await sleep(60);
  xdotool('click', '1');
}

const UNSAVED = 'Несохранённые изменения';
// A page function: whether `selector` matches anything.
const present = (selector) => `function () { return !!document.querySelector(${JSON.stringify(selector)}); }`;
// The controls of the open modal window that Tab reaches, the way the page counts them.
const modalControls = () => {
  const root = [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')].pop();
  const all = root.querySelectorAll(
    'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
      'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])',
  );
  const shown = (el) => !el.closest('[hidden], [inert]') && el.checkVisibility({ visibilityProperty: true });
  return [...all].filter((el) => el.tabIndex >= 0 && shown(el));
};
// Which control has the focus, and its place among the modal's controls.
const focusPlace = () => {
  const c = modalControls();
  const a = document.activeElement;
  const name = a.getAttribute('aria-label') ?? a.textContent.slice(0, 30);
  return `${c.indexOf(a)}/${c.length} ${a.tagName} ${name}`;
};

async function waitProperty(id, name, pattern) {
  const end = Date.now() + 5000;
  while (!pattern.test(windowProperty(id, name)) && Date.now() < end) await sleep(100);
  assert.match(windowProperty(id, name), pattern);
}

describe('application frame', () => {
  let driver;
  let session;
  let model;
  let win;

  before(async () => {
    // It accepts every key: the sidebar's key test passes.
    model = await startModelService({ models: ['e2e/model'] });
    const data = mkdtempSync(join(tmpdir(), 'vennic-frame-'));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-frame.log'), env: { VENNIC_DATA_DIR: data } });
    // A first run sets up what a user would have by now: a key, a model on
    // the loopback service, a character with a chat, and a PIN.
    const setup = await driver.newSession(BINARY);
    await setup.waitFor(pageReady, { what: 'the page' });
    const settings = await value(setup, 'get_settings');
    await value(setup, 'save_settings', { settings: { ...settings, chatModel: 'e2e/model', theme: 'light', baseUrl: model.base } });
    await value(setup, 'set_api_key', { key: 'sk-e2e' });
    const demo = await value(setup, 'import_demo_card');
    await value(setup, 'create_chat', { characterId: demo.id, greetingIndex: 0 });
    await value(setup, 'set_pin', { pin: PIN });
    await setup.end();
    await sleep(500);
  });

  after(async () => {
    // The keyring is this file's own (scripts/private-desktop): nothing to clear.
    if (session) await session.end();
    if (driver) driver.stop();
    model?.server.close();
  });

  it('starts locked with only the lock screen, and the typed PIN opens the frame', async () => {
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
    await session.waitFor(lockShown, { what: 'the lock screen' });
    assert.equal(await session.exec(() => document.querySelector('.app')), null, 'no frame behind a locked start');
    win = await findWindow('Vennic');
    await sleep(700);
    screenshotWindow(win, join(OUT, 'lock-light.png'));
    await typePin(win);
    await session.waitFor(frameOpen, { what: 'the frame after the PIN' });
    const counts = await session.exec(() => [...document.querySelectorAll('.nav-count')].map((n) => n.textContent));
    assert.deepEqual(counts, ['1', '1']);
    await session.waitFor(`function () { return document.querySelector('.key-status').textContent === 'Провайдер подключён'; }`, {
      what: 'the key test against the loopback service',
    });
  });

  it('Ctrl+1 and Ctrl+2 switch screens', async () => {
    const active = `document.querySelector('.nav-item.active').textContent`;
    await keys(win, 'ctrl+2');
    await session.waitFor(`function () { return ${active}.startsWith('Чаты'); }`, { what: 'the chats screen' });
    await keys(win, 'ctrl+1');
    await session.waitFor(`function () { return ${active}.startsWith('Персонажи'); }`, { what: 'the characters screen' });
    // The X server shows the web view's frames with some delay.
    await sleep(1200);
    screenshotWindow(win, join(OUT, 'frame-light.png'));
  });

  it('Ctrl+Shift+L locks again, and the PIN unlocks', async () => {
    await keys(win, 'ctrl+shift+l');
    await session.waitFor(lockShown, { what: 'the lock screen' });
    assert.equal(await session.exec(() => document.querySelector('.app').classList.contains('is-locked')), true);
    assert.deepEqual(await call(session, 'list_chats'), { rejected: 'Приложение заблокировано. Введите PIN.' });
    await sleep(200);
    await typePin(win);
    await session.waitFor(frameOpen, { what: 'the frame again' });
  });

  it('unsaved card edits ask before Ctrl+2 and a sidebar click, and each answer holds', async () => {
    const view = `document.querySelector('.main').dataset.view`;
    const scenario =
      `[...document.querySelectorAll('.character-section')]` +
      `.find((s) => s.querySelector('h3').textContent === 'Сценарий')?.querySelector('textarea')`;
    const draftShown = `function () { return ${view} === 'character' && ${scenario}?.value.endsWith(' draft'); }`;
    const startEditing = async () => {
      await clickOn(session, win, '.character-tile-main');
      await session.waitFor(`function () { return ${view} === 'character'; }`, { what: 'the character page' });
      // Two frames: the page has settled, as it has long before a person's click.
      await session.execAsync(
        () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))),
      );
      await session.exec(() => {
        const buttons = [...document.querySelectorAll('.character-header button')];
        buttons.find((b) => b.textContent === 'Редактировать').click();
        return true;
      });
      await session.waitFor(`function () { return !!${scenario}; }`, { what: 'the scenario field' });
      const caretAtEnd = `const t = ${scenario}; t.focus(); t.setSelectionRange(t.value.length, t.value.length);`;
      await session.exec(new Function(`${caretAtEnd} return true;`));
      xdotool('windowactivate', '--sync', win);
      xdotool('type', '--delay', '20', ' draft');
      await session.waitFor(draftShown, { what: 'the typed text' });
    };
    const kept = () => session.exec(new Function(`return (${draftShown})();`));
    await keys(win, 'ctrl+1');
    await startEditing();

    await keys(win, 'ctrl+2');
    await answerNative(UNSAVED, false);
    await sleep(300);
    assert.equal(await kept(), true, '"Остаться" after Ctrl+2 keeps the draft');
    await clickOn(session, win, '.nav-item', 'Чаты');
    await answerNative(UNSAVED, false);
    await sleep(300);
    assert.equal(await kept(), true, '"Остаться" after a sidebar click keeps the draft');

    await clickOn(session, win, '.nav-item', 'Чаты');
    await answerNative(UNSAVED, true);
    await session.waitFor(`function () { return ${view} === 'chats'; }`, { what: 'the chats screen after "Выйти"' });

    await keys(win, 'ctrl+1');
    await startEditing();
    await keys(win, 'ctrl+2');
    await answerNative(UNSAVED, true);
    await session.waitFor(`function () { return ${view} === 'chats'; }`, { what: 'the chats screen after "Выйти"' });
    const [stored] = await value(session, 'list_characters');
    const card = (await value(session, 'get_character', { id: stored.id })).card;
    assert.ok(!card.scenario.endsWith(' draft'), 'nothing was saved');
  });

  it('Ctrl+Shift+L locks over the creator wizard', async () => {
    await keys(win, 'ctrl+1');
    await session.exec(() => {
      const buttons = [...document.querySelectorAll('.view-header button')];
      buttons.find((b) => b.textContent.trim() === 'Создать').click();
      return true;
    });
    await session.waitFor(present('.creator-window'), { what: 'the wizard' });
    // The other shortcuts stay off over it.
    await keys(win, 'ctrl+2');
    await sleep(200);
    assert.equal(await session.exec(() => document.querySelector('.main').dataset.view), 'library');
    await keys(win, 'ctrl+shift+l');
    await session.waitFor(lockShown, { what: 'the lock screen over the wizard' });
    assert.equal(await session.exec(() => !!document.querySelector('.creator-window')), false);
    await sleep(200);
    await typePin(win);
    await session.waitFor(frameOpen, { what: 'the frame again' });
  });

  it('Tab from the last control of Settings lands on its first control', async () => {
    await keys(win, 'ctrl+comma');
    await session.waitFor(present('.settings-window'), { what: 'the settings' });
    const inside = new Function(`return document.querySelector('.settings-window').contains(document.activeElement);`);
    assert.equal(await session.exec(inside), true, 'the focus starts inside');
    const place = new Function(`const modalControls = ${modalControls}; return (${focusPlace})();`);
    const focusLast = `const c = (${modalControls})(); c[c.length - 1].focus(); return c.length;`;
    const count = await session.exec(new Function(focusLast));
    const at = (index) => new RegExp(`^${index}/${count} `);
    assert.match(await session.exec(place), at(count - 1), 'the last control has the focus');
    await keys(win, 'Tab');
    assert.match(await session.exec(place), at(0), 'Tab wraps to the first control');
    await keys(win, 'shift+Tab');
    assert.match(await session.exec(place), at(count - 1), 'Shift+Tab wraps to the last control');
    // Twenty presses never leave the window.
    for (let i = 0; i < 20; i++) await keys(win, 'Tab');
    assert.equal(await session.exec(inside), true, 'the focus stays inside');
    await sleep(800);
    screenshotWindow(win, join(OUT, 'settings-focus-light.png'));
    await session.exec(() => document.documentElement.setAttribute('data-theme', 'dark'));
    await sleep(800);
    screenshotWindow(win, join(OUT, 'settings-focus-dark.png'));
    await session.exec(() => document.documentElement.setAttribute('data-theme', 'light'));
    await keys(win, 'Escape');
    const closed = `function () { return !(${present('.settings-window')})(); }`;
    await session.waitFor(closed, { what: 'the settings to close' });
  });

  it('the theme switch styles the page and the window and is stored', async () => {
    await waitProperty(win, '_GTK_THEME_VARIANT', /"light"/);
    await session.exec(() => document.querySelector('[title="Тёмная тема"]').click());
    await session.waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, { what: 'data-theme' });
    const bg = await session.exec(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());
    assert.equal(bg, '#1c1c1f');
    await waitProperty(win, '_GTK_THEME_VARIANT', /"dark"/);
    assert.equal((await value(session, 'get_settings')).theme, 'dark');
    await sleep(1200);
    screenshotWindow(win, join(OUT, 'frame-dark.png'));
    await keys(win, 'ctrl+shift+l');
    await session.waitFor(lockShown, { what: 'the lock screen' });
    await sleep(700);
    screenshotWindow(win, join(OUT, 'lock-dark.png'));
    await typePin(win);
    await session.waitFor(frameOpen, { what: 'the frame again' });
  });

  it('a card dragged from another window is imported and opened', async () => {
    const cards = mkdtempSync(join(tmpdir(), 'vennic-drop-'));
    execFileSync('python3', [join(HERE, '..', 'bench', 'gen_cards.py'), cards, '1', '1']);
    const [file] = readdirSync(cards).filter((f) => f.toLowerCase().endsWith('.png'));
    assert.ok(file, 'a generated card');
    const source = spawn('/usr/bin/python3', [join(HERE, 'lib', 'drag_source.py'), join(cards, file)], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      await new Promise((resolve) => source.stdout.once('data', resolve));
      const from = windowGeometry(await findWindow('vennic-drag-source'));
      const to = windowGeometry(win);
      const start = [from.x + 60, from.y + 50];
      const target = [to.x + Math.round(to.width / 2), to.y + Math.round(to.height / 2)];
      xdotool('mousemove', '--sync', String(start[0]), String(start[1]));
      xdotool('mousedown', '1');
      for (let i = 1; i <= 20; i++) {
        const x = Math.round(start[0] + ((target[0] - start[0]) * i) / 20);
        const y = Math.round(start[1] + ((target[1] - start[1]) * i) / 20);
        xdotool('mousemove', String(x), String(y));
        await sleep(40);
      }
      await session.waitFor(`function () { return !!document.querySelector('.drop-overlay'); }`, { what: 'the drop overlay' });
      xdotool('mouseup', '1');
      await session.waitFor(
        `function () { return !document.querySelector('.drop-overlay') && document.querySelector('.nav-count').textContent === '2'; }`,
        { what: 'the imported card in the library' },
      );
      // The new card is opened on the characters screen.
      await session.waitFor(`function () { return document.querySelector('.main').dataset.view === 'character'; }`, {
        what: 'the new character opened',
      });
      assert.equal((await value(session, 'list_characters')).length, 2);
    } finally {
      source.kill('SIGTERM');
    }
  });

  it('keeps the dark theme across a restart', async () => {
    await session.end();
    // Keys sent while the run before still shows its window could go there.
    await windowGone('Vennic');
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
    await session.waitFor(lockShown, { what: 'the lock screen' });
    win = await findWindow('Vennic');
    // The field takes the focus a moment after the lock screen shows.
    await session.waitFor(pinFocused, { what: 'the PIN field focused' });
    await typePin(win);
    await session.waitFor(frameOpen, { what: 'the frame' });
    await session.waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, { what: 'the dark theme' });
    await waitProperty(win, '_GTK_THEME_VARIANT', /"dark"/);
  });

  // Last: the lock-out outlives a restart of the program.
  it('after too many wrong PINs the lock-out counts down with the field disabled', async () => {
    await keys(win, 'ctrl+shift+l');
    await session.waitFor(lockShown, { what: 'the lock screen' });
    await sleep(200);
    const alert = `(document.querySelector('.lock-error')?.textContent ?? '')`;
    for (let i = 0; i < 8; i++) {
      const field = await session.exec(() => !document.querySelector('.lock-pin-input').disabled);
      if (!field) break;
      await keys(win, '1', '1', '1', '1');
      const answered = `${alert} !== '' && !document.querySelector('.lock-hint').textContent.includes('Проверяю')`;
      await session.waitFor(`function () { return ${answered}; }`, { what: 'the answer' });
    }
    const first = await session.exec(new Function(`return ${alert};`));
    const seconds = (text) => Number(/Повторите через (\d+) с\./.exec(text)?.[1]);
    assert.ok(seconds(first) > 0, first);
    assert.equal(await session.exec(() => document.querySelector('.lock-pin-input').disabled), true);
    await session.waitFor(`function () { return /Повторите через ${seconds(first) - 2} с\\./.test(${alert}); }`, {
      what: 'the count down by two seconds',
    });
    screenshotWindow(win, join(OUT, 'lock-lockout-dark.png'));
    await session.exec(() => document.documentElement.setAttribute('data-theme', 'light'));
    await sleep(800);
    screenshotWindow(win, join(OUT, 'lock-lockout-light.png'));
  });
});
