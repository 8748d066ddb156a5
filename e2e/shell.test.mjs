// The real desktop program under Xvfb, driven through WebKitWebDriver:
// the page, the bridge (calls, channels, events, the lock gate), the shell
// services (dialogs through xdotool, maximise, theme, version), the page's
// confinement to its own origin, and the window geometry across a restart.
//
// Run by scripts/test.d/e2e.sh, which provides DISPLAY (with a window
// manager), a private D-Bus session, VENNIC_E2E_BINARY, VENNIC_E2E_OUT
// (screenshots and logs), VENNIC_DATA_DIR and a keyfile GSettings store
// at VENNIC_E2E_KEYFILE.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { chmodSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { VERSION } from './lib/version.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { findWindow, xdotool } from './lib/x11.mjs';
import { startModelService } from './lib/model_service.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const DATA = process.env.VENNIC_DATA_DIR;
const KEYFILE = process.env.VENNIC_E2E_KEYFILE;
const LOCKED = 'Приложение заблокировано. Введите PIN.';

assert.ok(BINARY && OUT && DATA && KEYFILE, 'run through scripts/test.d/e2e.sh');
mkdirSync(OUT, { recursive: true });

function setDesktopScheme(scheme) {
  writeFileSync(KEYFILE, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
}

// Starts a shell operation in the page without waiting for it; its result
// lands in window.__e2e[key].
function startShellOp(session, key, op, args) {
  return session.exec(
    (key, op, args) => {
      window.__e2e = window.__e2e || {};
      window.__e2e[key] = { state: 'pending' };
      window.__VENNIC__.shell(op, args).then(
        (value) => (window.__e2e[key] = { state: 'ok', value }),
        (error) => (window.__e2e[key] = { state: 'err', error }),
      );
      return true;
    },
    key,
    op,
    args,
  );
}

async function shellOpResult(session, key) {
  return session.waitFor(`function () { const r = window.__e2e && window.__e2e[${JSON.stringify(key)}]; return r && r.state !== 'pending' ? r : null; }`, {
    what: `the result of ${key}`,
  });
}

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;

/** Every visible window's id. */
function visibleWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '.*').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** The mean grey level (0 black .. 1 white) of a window as the X server shows it. */
function windowBrightness(id, file) {
  execFileSync('import', ['-window', id, file]);
  const mean = execFileSync('convert', [file, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], {
    encoding: 'utf8',
  });
  return Number(mean);
}

/** Waits until no window named `name` is visible but `keep` of them. */
async function windowsGone(name, keep = 0, timeout = 10000) {
  const end = Date.now() + timeout;
  let ids = [];
  while (Date.now() < end) {
    try {
      ids = xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
    } catch {
      ids = [];
    }
    if (ids.length <= keep) return;
    await sleep(100);
  }
  throw new Error(`${ids.length} windows named ${name} still shown`);
}

describe('desktop shell', () => {
  let driver;
  let session;

  before(async () => {
    setDesktopScheme('default');
    driver = await Driver.start({ logFile: join(OUT, 'webdriver.log') });
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
  });

  after(async () => {
    if (session) await session.end();
    if (driver) driver.stop();
  });

  it('opens the window on the embedded page and paints it', async () => {
    assert.equal(await session.exec(() => location.href), 'vennic://localhost/');
    assert.equal(await session.exec(() => document.title), 'Vennic');
    // The interface renders into #root (the built-in page has text there).
    await session.waitFor(`function () { const r = document.getElementById('root'); return !!r && r.childNodes.length > 0; }`, {
      what: 'the interface',
    });
    await sleep(300);
    // The screen as a person sees it (WebKit's own snapshot under Xvfb
    // shows only the background, so the X server is asked instead).
    const shot = join(OUT, 'screen.png');
    const id = await findWindow('Vennic');
    const geometry = xdotool('getwindowgeometry', id);
    assert.match(geometry, /Geometry: 1180x760/);
    const [, x, y] = geometry.match(/Position: (-?\d+),(-?\d+)/).map(Number);
    // The first frame reaches the X server a little after the DOM is built.
    let colours = 0;
    for (let i = 0; i < 50 && colours <= 8; i++) {
      execFileSync('import', ['-window', 'root', shot]);
      colours = Number(
        execFileSync('convert', [shot, '-crop', `1180x760+${x}+${y}`, '-format', '%k', 'info:'], { encoding: 'utf8' }),
      );
      if (colours <= 8) await sleep(200);
    }
    assert.ok(colours > 8, `the window shows more than a plain background (${colours} colours)`);
  });

  it('answers the version and refuses unknown shell operations', async () => {
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('version', {})), { value: VERSION });
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('close_window', {})), {
      rejected: 'Shell operation close_window not found',
    });
  });

  it('passes calls through the lock gate of a locked app', async () => {
    const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
    // A fresh data directory and an empty keyring: the app starts open.
    assert.deepEqual(await call('startup_route', {}), { value: { characterId: null, chatId: null } });
    assert.deepEqual(await call('set_pin', { pin: '1234' }), { value: null });
    assert.deepEqual(await call('lock_app', {}), { value: null });
    assert.deepEqual(await call('startup_route', {}), { rejected: LOCKED });
    assert.deepEqual(await call('delete_character', { id: 'x' }), { rejected: LOCKED });
    // The gate commands pass and reach their handlers.
    assert.deepEqual(await call('security_status', {}), { value: { pinEnabled: true, locked: true } });
    assert.deepEqual(await call('verify_pin', { pin: '0000' }), { rejected: 'Неверный PIN' });
    assert.deepEqual(await call('verify_pin', { pin: '1234' }), { value: null });
    assert.deepEqual(await call('startup_route', {}), { value: { characterId: null, chatId: null } });
    assert.deepEqual(await call('disable_pin', { currentPin: '1234' }), { value: null });
  });

  it('delivers channel messages in sequence order, each once', async () => {
    const got = await session.exec(() => {
      const seen = [];
      const ch = window.__VENNIC__.channel((m) => seen.push(m));
      const deliver = (seq, m) => window.__VENNIC_INTERNAL__.channelMessage(ch.__channel, seq, m);
      deliver(3, 'c');
      deliver(1, { type: 'delta', text: 'a' });
      const afterFirst = seen.length;
      deliver(2, 'b');
      deliver(2, 'b again');
      deliver(1, 'a again');
      deliver(4, 'd');
      return { seen, afterFirst, id: ch.__channel, next: window.__VENNIC__.channel(() => {}).__channel };
    });
    assert.deepEqual(got.seen, [{ type: 'delta', text: 'a' }, 'b', 'c', 'd']);
    assert.equal(got.afterFirst, 1);
    assert.ok(got.next > got.id, 'every channel is fresh');
  });

  it('imports a card (with its event) and streams a reply from the model service, in order, before the call settles', async () => {
    // A stand-in for the model service on loopback: one streamed answer
    // whose pieces split a Cyrillic letter across two writes.
    const pieces = ['data: {"choices":[{"delta":{"content":"\u041f\u0440', '\u0438"}}]}\n\n',
      'data: {"choices":[{"delta":{"content":"вет, "}}]}\n\ndata: {"choices":[{"delta":{"content":"путник"}}]}\n\n',
      'data: [DONE]\n\n'];
    const requests = [];
    const server = createServer((req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        requests.push({ url: req.url, auth: req.headers.authorization, body: JSON.parse(body) });
        res.writeHead(200, { 'content-type': 'text/event-stream' });
        const chunks = Buffer.from(pieces.join(''));
        // Cut inside "При" on purpose.
        const cut = chunks.indexOf(Buffer.from('\u0440')) + 1;
        res.write(chunks.subarray(0, cut));
        setTimeout(() => res.end(chunks.subarray(cut)), 50);
      });
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const base = `http://127.0.0.1:${server.address().port}/api/v1`;
    try {
      const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
      assert.deepEqual(await call('save_settings', { settings: { baseUrl: base, chatModel: 'test/model' } }), {
        value: null,
      });
      assert.deepEqual(await call('set_api_key', { key: ' sk-e2e ' }), { value: null });
      const demo = await call('import_demo_card', {});
      assert.ok(demo.value && demo.value.id, JSON.stringify(demo));
      // A card file imported from the page reaches the page's listeners as
      // "characters:changed", sent by the back end from its import worker.
      const file = join(DATA, 'exported-demo.png');
      assert.deepEqual(await call('export_character', { id: demo.value.id, lang: null, dest: file }), { value: file });
      assert.deepEqual(await call('delete_character', { id: demo.value.id }), { value: null });
      const imported = await session.execAsync(async (paths) => {
        let changed = 0;
        const off = window.__VENNIC__.listen('characters:changed', () => changed++);
        const outcomes = await window.__VENNIC__.invoke('import_cards', { paths });
        for (let i = 0; i < 50 && changed === 0; i++) await new Promise((r) => setTimeout(r, 20));
        off();
        return { outcomes, changed };
      }, [file]);
      assert.equal(imported.value.changed, 1);
      assert.equal(imported.value.outcomes[0].error, null);
      const character = { value: imported.value.outcomes[0].character };
      const chat = await call('create_chat', { characterId: character.value.id });
      const chatId = chat.value.chat.id;
      const r = await session.execAsync(async (chatId) => {
        const events = [];
        const onEvent = window.__VENNIC__.channel((m) => events.push(m));
        const value = await window.__VENNIC__.invoke('send_message', { chatId, text: 'Здравствуй', onEvent });
        return { value, events };
      }, chatId);
      assert.equal(r.value.value, null);
      const types = r.value.events.map((e) => e.type);
      assert.deepEqual(types.slice(-1), ['done']);
      assert.ok(types.slice(0, -1).every((t) => t === 'delta'), JSON.stringify(types));
      const text = r.value.events.filter((e) => e.type === 'delta').map((e) => e.text).join('');
      assert.equal(text, 'Привет, путник');
      assert.equal(r.value.events.at(-1).message.content, 'Привет, путник');
      assert.equal(requests.length, 1);
      assert.equal(requests[0].url, '/api/v1/chat/completions');
      assert.equal(requests[0].auth, 'Bearer sk-e2e');
      assert.equal(requests[0].body.model, 'test/model');
      assert.equal(requests[0].body.stream, true);
      const reopened = await call('get_chat', { id: chatId });
      assert.deepEqual(reopened.value.messages.slice(-2).map((m) => [m.role, m.content]),
        [['user', 'Здравствуй'], ['assistant', 'Привет, путник']]);
    } finally {
      server.close();
    }
  });

  it('hands events to listeners until they unlisten', async () => {
    const got = await session.exec(() => {
      const seen = [];
      const off = window.__VENNIC__.listen('translate-progress', (p) => seen.push(p));
      window.__VENNIC__.listen('characters:changed', () => seen.push('changed'));
      window.__VENNIC_INTERNAL__.event('translate-progress', { characterId: 'c1', done: 1, total: 3 });
      window.__VENNIC_INTERNAL__.event('characters:changed', null);
      off();
      window.__VENNIC_INTERNAL__.event('translate-progress', { characterId: 'c1', done: 2, total: 3 });
      return seen;
    });
    assert.deepEqual(got, [{ characterId: 'c1', done: 1, total: 3 }, 'changed']);
  });

  it('keeps the page on its own origin and refuses calls without the bridge token', async () => {
    await session.exec(() => {
      location.href = 'https://example.invalid/';
      return true;
    });
    await sleep(300);
    assert.equal(await session.exec(() => location.href), 'vennic://localhost/');
    assert.equal(await session.exec(() => window.open('https://example.invalid/')), null);
    const frame = await session.execAsync(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
          const f = document.createElement('iframe');
          f.src = 'https://example.invalid/';
          document.body.appendChild(f);
          setTimeout(() => resolve('loaded'), 3000);
        }),
    );
    assert.equal(frame.value, 'frame-src');
    const forged = await session.execAsync(() =>
      window.webkit.messageHandlers.vennic.postMessage({ kind: 'shell', op: 'version', args: {} }),
    );
    assert.deepEqual(forged, { rejected: 'bridge call refused' });
    const served = await session.execAsync(async () => {
      const page = await fetch('/');
      const css = await fetch('/assets/none.css');
      return [page.headers.get('content-security-policy'), page.headers.get('content-type'), css.headers.get('content-type')];
    });
    assert.match(served.value[0], /script-src 'self'/);
    assert.match(served.value[0], /img-src 'self' data: blob: http: https:/);
    assert.equal(served.value[1], 'text/html');
    assert.equal(served.value[2], 'text/html'); // an unknown path falls back to the page
    // The real table: the page's script and stylesheet with their media
    // types, and the brand icon under the name the interface draws it by.
    const files = await session.execAsync(async () => {
      const type = async (url) => {
        const r = await fetch(url);
        return [new URL(r.url).pathname, r.headers.get('content-type')];
      };
      const script = document.querySelector('script[type="module"]');
      const style = document.querySelector('link[rel="stylesheet"]');
      if (!script || !style) return 'no script or stylesheet on the page';
      // The icon under the name the bundler gave it, as the script names it.
      const icon = /\/assets\/app-icon-[\w-]+\.png/.exec(await (await fetch(script.src)).text());
      if (!icon) return 'the script names no brand icon';
      return [await type(script.src), await type(style.href), await type(icon[0])];
    });
    assert.ok(Array.isArray(files.value), JSON.stringify(files));
    const [script, style, icon] = files.value;
    assert.match(script[0], /^\/assets\/index-[^/]+\.js$/);
    assert.equal(script[1], 'text/javascript');
    assert.match(style[0], /^\/assets\/index-[^/]+\.css$/);
    assert.equal(style[1], 'text/css');
    assert.match(icon[0], /^\/assets\/app-icon-[\w-]+\.png$/);
    assert.equal(icon[1], 'image/png');
  });

  it('shows a confirmation box and answers which button was pressed', async () => {
    const args = { message: 'Удалить персонажа?', title: 'Удаление', kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' };
    await startShellOp(session, 'confirm1', 'dialog_confirm', args);
    let id = await findWindow('Удаление');
    execFileSync('import', ['-window', 'root', join(OUT, 'confirm.png')]);
    xdotool('windowactivate', '--sync', id);
    xdotool('key', 'Escape');
    assert.deepEqual(await shellOpResult(session, 'confirm1'), { state: 'ok', value: false });

    await startShellOp(session, 'confirm2', 'dialog_confirm', args);
    id = await findWindow('Удаление');
    xdotool('windowactivate', '--sync', id);
    // Focus starts on the safe button; the next one confirms.
    xdotool('key', 'Tab');
    xdotool('key', 'space');
    assert.deepEqual(await shellOpResult(session, 'confirm2'), { state: 'ok', value: true });
  });

  it('answers every open native question as declined when the app locks, leaving only the locked window', async () => {
    const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
    const before = visibleWindows().sort();
    assert.deepEqual(await call('set_pin', { pin: '1234' }), { value: null });
    try {
      await startShellOp(session, 'asked', 'dialog_confirm', {
        message: 'Удалить «Мира» и все его чаты?',
        title: 'Удалить персонажа',
        kind: 'warning',
        okLabel: 'Удалить',
        cancelLabel: 'Отмена',
      });
      await findWindow('Удалить персонажа');
      await startShellOp(session, 'chosen', 'dialog_open', { multiple: true, filters: [], title: 'Импорт карточки' });
      await findWindow('Импорт карточки');
      // The command the idle timer sends.
      assert.deepEqual(await call('lock_app', {}), { value: null });
      assert.deepEqual(await shellOpResult(session, 'asked'), { state: 'ok', value: false });
      assert.deepEqual(await shellOpResult(session, 'chosen'), { state: 'ok', value: null });
      await windowsGone('Удалить персонажа');
      await windowsGone('Импорт карточки');
      assert.deepEqual(visibleWindows().sort(), before);
      assert.deepEqual(await call('security_status', {}), { value: { pinEnabled: true, locked: true } });
    } finally {
      await call('verify_pin', { pin: '1234' });
      await call('disable_pin', { currentPin: '1234' });
    }
  });

  it('opens files through the native open dialog', async () => {
    const card = join(OUT, 'Card One.png');
    writeFileSync(card, 'not really a png');
    await startShellOp(session, 'open1', 'dialog_open', {
      multiple: false,
      filters: [{ name: 'Character Card PNG', extensions: ['png'] }],
      title: 'Импорт карточки',
    });
    const id = await findWindow('Импорт карточки');
    xdotool('windowactivate', '--sync', id);
    xdotool('key', 'ctrl+l');
    await sleep(300);
    xdotool('type', '--delay', '10', card);
    await sleep(500);
    xdotool('key', 'Return');
    assert.deepEqual(await shellOpResult(session, 'open1'), { state: 'ok', value: card });

    await startShellOp(session, 'open2', 'dialog_open', { multiple: true, filters: [] });
    await sleep(1000);  // the window manager focuses the new dialog
    xdotool('key', 'Escape');
    assert.deepEqual(await shellOpResult(session, 'open2'), { state: 'ok', value: null });

    assert.match(
      (await session.execAsync(() => window.__VENNIC__.shell('dialog_open', { multiple: 'yes' }))).rejected,
      /^invalid args `multiple` for shell operation `dialog_open`/,
    );
  });

  it('toggles maximise', async () => {
    const before = await session.rect();
    await session.execAsync(() => window.__VENNIC__.shell('toggle_maximize', {}));
    await session.waitFor(`function () { return window.outerWidth > ${before.width} + 100; }`, { what: 'a maximised window' });
    await session.execAsync(() => window.__VENNIC__.shell('toggle_maximize', {}));
    await session.waitFor(`function () { return window.outerWidth < ${before.width} + 100; }`, { what: 'the window back' });
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('start_drag', {})), { value: null });
  });

  it("follows the desktop's colour scheme and keeps the app's own theme to its window", async () => {
    const dark = `function () { return matchMedia('(prefers-color-scheme: dark)').matches; }`;
    assert.equal(await session.exec(dark), false);
    setDesktopScheme('prefer-dark');
    await session.waitFor(dark, { what: 'the desktop dark preference' });
    // The app's own light theme styles the window only; the page still
    // reads what the desktop prefers.
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'light' })), { value: null });
    await sleep(300);
    assert.equal(await session.exec(dark), true);
    setDesktopScheme('default');
    await session.waitFor(`function () { return !matchMedia('(prefers-color-scheme: dark)').matches; }`, {
      what: 'the desktop default again',
    });
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'dark' })), { value: null });
    await sleep(300);
    assert.equal(await session.exec(dark), false);
    assert.match(
      (await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'blue' }))).rejected,
      /^invalid args `theme`/,
    );
  });

  it("draws the native dialogs in the page's theme and calls an untitled one Vennic", async () => {
    const args = { message: 'Удалить чат?', title: 'Тема', kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' };
    const shown = async (key) => {
      await startShellOp(session, key, 'dialog_confirm', args);
      const id = await findWindow('Тема');
      await sleep(300);  // the first frame reaches the X server after the map
      const brightness = windowBrightness(id, join(OUT, `${key}.png`));
      xdotool('windowactivate', '--sync', id);
      xdotool('key', 'Escape');
      assert.deepEqual(await shellOpResult(session, key), { state: 'ok', value: false });
      return brightness;
    };
    const darkDesktop = `function () { return matchMedia('(prefers-color-scheme: dark)').matches; }`;
    const lightDesktop = `function () { return !matchMedia('(prefers-color-scheme: dark)').matches; }`;
    // A light desktop, the app dark; then the other way round.
    setDesktopScheme('default');
    await session.waitFor(lightDesktop, { what: 'a light desktop' });
    await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'dark' }));
    const dark = await shown('dialog-dark');
    assert.ok(dark < 0.4, `a dark dialog on a light desktop (mean grey ${dark})`);
    setDesktopScheme('prefer-dark');
    await session.waitFor(darkDesktop, { what: 'a dark desktop' });
    await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'light' }));
    const light = await shown('dialog-light');
    assert.ok(light > 0.6, `a light dialog on a dark desktop (mean grey ${light})`);
    // The page still reads the desktop's preference.
    assert.equal(await session.exec(darkDesktop), true);
    setDesktopScheme('default');
    await session.execAsync(() => window.__VENNIC__.shell('set_theme', { theme: 'dark' }));

    await startShellOp(session, 'untitled', 'dialog_open', { multiple: false, filters: [] });
    const end = Date.now() + 10000;
    let named = [];
    while (Date.now() < end && named.length < 2) {
      named = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n').filter(Boolean);
      if (named.length < 2) await sleep(100);
    }
    assert.equal(named.length, 2, 'the main window and the open dialog are both called Vennic');
    await sleep(300);
    execFileSync('import', ['-window', named.at(-1), join(OUT, 'dialog-open-dark.png')]);
    xdotool('windowactivate', '--sync', named.at(-1));
    xdotool('key', 'Escape');
    assert.deepEqual(await shellOpResult(session, 'untitled'), { state: 'ok', value: null });
  });
});

describe('window geometry', () => {
  it('reopens where and as large as it was closed', async () => {
    const data = join(DATA, 'geometry');
    const driver = await Driver.start({ logFile: join(OUT, 'webdriver-geometry.log'), env: { VENNIC_DATA_DIR: data } });
    const gone = async () => {
      const end = Date.now() + 10000;
      while (Date.now() < end) {
        try {
          xdotool('search', '--onlyvisible', '--name', '^Vennic$');
        } catch {
          return;
        }
        await sleep(100);
      }
      throw new Error('the window did not close');
    };
    try {
      let session = await driver.newSession(BINARY);
      await session.waitFor(pageReady, { what: 'the page' });
      let id = await findWindow('Vennic');
      // Smaller than the minimum is refused by the window itself.
      xdotool('windowsize', '--sync', id, '500', '400');
      await sleep(300);
      const [, w, h] = xdotool('getwindowgeometry', id).match(/Geometry: (\d+)x(\d+)/).map(Number);
      assert.ok(w >= 980 && h >= 640, `at least 980x640, got ${w}x${h}`);
      xdotool('windowmove', '--sync', id, '140', '90');
      xdotool('windowsize', '--sync', id, '1300', '850');
      await sleep(600);
      // The window id differs between runs of the program; the place and size must not.
      const placement = (wid) => xdotool('getwindowgeometry', wid).replace(/^Window \d+\n/, '');
      const before = placement(id);
      await session.exec(() => {
        setTimeout(() => window.close(), 0);
        return true;
      });
      await gone();
      await session.end();
      const stored = JSON.parse(readFileSync(join(data, 'window.json'), 'utf8'));
      assert.deepEqual(Object.keys(stored), ['x', 'y', 'width', 'height']);
      assert.deepEqual([stored.width, stored.height], [1300, 850]);

      session = await driver.newSession(BINARY);
      await session.waitFor(pageReady, { what: 'the page again' });
      id = await findWindow('Vennic');
      await sleep(500);
      assert.equal(placement(id), before);
      await session.exec(() => {
        setTimeout(() => window.close(), 0);
        return true;
      });
      await gone();
      await session.end();
      // Closed again without a change: the same geometry, not a grown one.
      assert.deepEqual(JSON.parse(readFileSync(join(data, 'window.json'), 'utf8')), stored);
    } finally {
      driver.stop();
    }
  });
});

describe('closing the window while a reply streams', () => {
  it('exits cleanly every time, whether the page or the window manager closes it', async () => {
    const data = join(DATA, 'close-stress');
    // The driver starts this wrapper, which records how the program ended
    // (a crash is a status above 128) and what it wrote on standard error
    // (a call into a view already gone shows as a GLib critical before it
    // crashes); the wrapper outlives a signal the driver sends it once the
    // program is gone, the program does not.
    const statuses = join(OUT, 'close-stress.status');
    const errors = join(OUT, 'close-stress.stderr');
    const wrapper = join(OUT, 'close-stress.sh');
    const script = [
      '#!/bin/sh',
      "trap '' TERM HUP INT",  // the program gets the default handling back
      `(trap - TERM HUP INT; exec ${JSON.stringify(BINARY)} "$@" 2>>${JSON.stringify(errors)})`,
      `echo $? >>${JSON.stringify(statuses)}`,
    ];
    writeFileSync(wrapper, `${script.join('\n')}\n`);
    chmodSync(wrapper, 0o755);
    writeFileSync(statuses, '');
    writeFileSync(errors, '');
    const ended = () => readFileSync(statuses, 'utf8').split('\n').filter(Boolean);
    const { service, server, base } = await startModelService();
    const driver = await Driver.start({ logFile: join(OUT, 'webdriver-close.log'), env: { VENNIC_DATA_DIR: data } });
    let chatId = null;
    try {
      for (let round = 0; round < 20; round++) {
        const session = await driver.newSession(wrapper);
        await session.waitFor(pageReady, { what: 'the page' });
        const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
        if (chatId === null) {
          const settings = { baseUrl: base, chatModel: 'test/model' };
          assert.deepEqual(await call('save_settings', { settings }), { value: null });
          assert.deepEqual(await call('set_api_key', { key: 'sk-e2e' }), { value: null });
          const demo = await call('import_demo_card', {});
          chatId = (await call('create_chat', { characterId: demo.value.id })).value.chat.id;
        }
        // A long reply in small, quick pieces: the main loop always has
        // channel messages queued when the window goes.
        service.plans.push({ deltas: Array.from({ length: 20000 }, (_, i) => `слово${i} `), gapMs: 1 });
        await session.exec((chatId) => {
          window.__stress = 0;
          const onEvent = window.__VENNIC__.channel(() => window.__stress++);
          window.__VENNIC__.invoke('send_message', { chatId, text: 'Рассказывай', onEvent }).catch(() => {});
          return true;
        }, chatId);
        await session.waitFor(`function () { return window.__stress > 50; }`, { what: 'the reply streaming' });
        if (round % 2 === 0) {
          await session.exec(() => {
            setTimeout(() => window.close(), 0);
            return true;
          });
        } else {
          const id = await findWindow('Vennic');
          xdotool('windowactivate', '--sync', id);
          xdotool('key', 'alt+F4');
        }
        const end = Date.now() + 15000;
        while (ended().length <= round && Date.now() < end) await sleep(50);
        await session.end();
        assert.deepEqual(ended(), Array(round + 1).fill('0'), `round ${round + 1}: the exit statuses`);
        const criticals = readFileSync(errors, 'utf8').split('\n').filter((l) => l.includes('CRITICAL'));
        assert.deepEqual(criticals, [], `round ${round + 1}: criticals on standard error`);
      }
    } finally {
      driver.stop();
      server.close();
    }
  });
});
