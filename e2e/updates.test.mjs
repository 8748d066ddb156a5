// Updates and the heartbeat as a user meets them, in the real window: the
// banner of an optional update after the start, "Позже" until a newer
// version, the release history from About, a required update that blocks
// the window and downloads through the desktop's xdg-open (and gives way to
// Ctrl+Shift+L), and the daily heartbeat with and without consent. With the
// banner shown, the chat's composer (send, stop, "Продолжить"), the greeting
// menu and the character page's title stay reachable at 1280x800 and at the
// 980x640 minimum.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring, VENNIC_E2E_BINARY,
// VENNIC_E2E_OUT). The app gets a fresh data directory of its own, the
// product's web host is a loopback fake reached through the test override,
// and xdg-open is a stub first on PATH that records its arguments.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startModelService } from './lib/model_service.mjs';
import { makeCardPng } from './lib/png.mjs';
import { VERSION } from './lib/version.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;

assert.ok(BINARY && OUT, 'run through scripts/test.d/e2e.sh');

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__ && !!document.querySelector('.app'); }`;

const RELEASES = {
  channel: 'stable',
  releases: [
    { version: '0.11.0', publishedAt: '2026-02-10', title: 'Переводы карточек', notes: ['Перевод лорбука', 'Быстрее список'] },
    { version: '0.12.0', publishedAt: '2026-03-05', title: 'Новый конструктор', notes: ['Мастер из четырёх шагов', 'ИИ-редактирование карточек', 'Исправлена прокрутка чата'] },
    { version: VERSION, publishedAt: '2026-01-20', title: '', notes: ['Первый публичный выпуск'] },
  ],
};

const CARD = {
  spec: 'chara_card_v2',
  spec_version: '2.0',
  data: {
    name: 'Северина Огнецветова',
    description: 'Хранительница маяка.',
    personality: '',
    scenario: '',
    first_mes: 'Маяк горит всю ночь.',
    mes_example: '',
    creator_notes: '',
    system_prompt: '',
    post_history_instructions: '',
    alternate_greetings: ['Шторм стихает к утру.', 'Чайки кричат над скалами.'],
    tags: [],
    creator: 'e2e',
    character_version: '1',
    extensions: {},
  },
};

function manifest(version, extra = {}) {
  return {
    version,
    publishedAt: '2026-03-05',
    notes: 'Мастер создания персонажей, ИИ-редактирование и исправления',
    downloadUrl: `https://downloads.example.org/vennic-${version}.tar.gz`,
    sha256: '',
    minimumVersion: '',
    mandatory: false,
    ...extra,
  };
}

// The product's web host: scripted JSON per path, every request recorded.
function startWebHost() {
  const host = { routes: new Map(), requests: [] };
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      host.requests.push({ method: req.method, path: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') });
      const body = host.routes.get(`${req.method} ${req.url}`);
      if (body === undefined) {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(typeof body === 'string' ? body : JSON.stringify(body));
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      host.origin = `http://127.0.0.1:${server.address().port}`;
      host.close = () => server.close();
      host.pings = () => host.requests.filter((r) => r.path === '/api/ping');
      resolve(host);
    });
  });
}

// The window as a person sees it, from the X server (WebKit's own snapshot
// under Xvfb shows only the background). The picture reaches the server a
// little after the DOM changed, so it is taken again until it differs from
// the previous shot and holds still.
let lastShot = null;
async function shoot(session, name) {
  // Two animation frames: the page has laid out and handed its frame over.
  await session.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
  const ids = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n').filter(Boolean);
  const file = join(OUT, `${name}.png`);
  const started = Date.now();
  let previous = null;
  let still = 0;
  while (Date.now() - started < 8000) {
    await sleep(300);
    execFileSync('import', ['-window', ids[ids.length - 1], file]);
    const now = readFileSync(file);
    still = previous && now.equals(previous) && !(lastShot && now.equals(lastShot)) ? still + 1 : 0;
    if (still >= 2) break;
    previous = now;
  }
  lastShot = readFileSync(file);
  console.log(`# ${name}: ${Date.now() - started} ms`);
}

describe('updates and heartbeat', () => {
  let driver;
  let session;
  let host;
  let data;
  let opened;
  let model;

  const invoke = (cmd, args = {}) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  const present = (selector) => session.exec((s) => !!document.querySelector(s), selector);
  const text = (selector) => session.exec((s) => document.querySelector(s)?.innerText ?? null, selector);
  const theme = (name) => session.exec((t) => document.documentElement.setAttribute('data-theme', t), name);
  // Clicks the button whose text (or title) is `label`, inside `scope`.
  const click = (label, scope = 'body') =>
    session.exec(
      (l, s) => {
        const root = document.querySelector(s);
        const b = [...root.querySelectorAll('button')].find((x) => x.innerText.trim() === l || x.title === l);
        if (!b) return false;
        b.click();
        return true;
      },
      label,
      scope,
    );
  const waitFor = (selector, what, timeout = 15000) =>
    session.waitFor(`function () { return !!document.querySelector(${JSON.stringify(selector)}); }`, { what, timeout });

  // A fresh run of the page: every once-per-run timer starts again.
  async function restart() {
    await session.exec(() => {
      window.__e2eOld = true;
      setTimeout(() => location.reload(), 0);
    });
    await session.waitFor(`function () { return !window.__e2eOld && (${pageReady})(); }`, { what: 'the reloaded page' });
    return Date.now();
  }

  before(async () => {
    host = await startWebHost();
    host.routes.set('GET /updates/latest.json', manifest('0.12.0'));
    host.routes.set('GET /updates/releases.json', RELEASES);
    host.routes.set('POST /api/ping', '');
    data = mkdtempSync(join(tmpdir(), 'vennic-updates-'));
    const bin = mkdtempSync(join(tmpdir(), 'vennic-bin-'));
    opened = join(bin, 'opened.txt');
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nenv > '${opened}.env'\nprintf '%s\\n' "$@" >> '${opened}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    driver = await Driver.start({
      logFile: join(OUT, 'webdriver-updates.log'),
      env: { VENNIC_DATA_DIR: data, VENNIC_TEST_WEB_HOST: host.origin, PATH: `${bin}:${process.env.PATH}` },
    });
    session = await driver.newSession(BINARY);
    await session.waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`, { what: 'the page' });
    // A stored key keeps onboarding closed, as on every later start.
    assert.deepEqual(await invoke('set_api_key', { key: 'sk-e2e-updates' }), { value: null });
    // A character with a fresh chat on its second greeting, and a model service to stream from.
    model = await startModelService();
    const settings = (await invoke('get_settings')).value;
    delete settings.hasApiKey;
    const saved = await invoke('save_settings', { settings: { ...settings, baseUrl: model.base, chatModel: 'test/model', translationModel: 'test/model' } });
    assert.deepEqual(saved, { value: null });
    const file = join(data, 'card.png');
    writeFileSync(file, makeCardPng(CARD, { width: 120, height: 160 }));
    const imported = await invoke('import_cards', { paths: [file] });
    assert.equal(imported.value[0].error, null, JSON.stringify(imported));
    const characterId = (await invoke('list_characters')).value[0].id;
    assert.ok((await invoke('create_chat', { characterId, greetingIndex: 1 })).value);
  });

  after(async () => {
    if (session) await session.end();
    if (driver) driver.stop();
    if (host) host.close();
    model?.server.close();
  });

  it('announces an optional update about 4.5 s after the start and sends one heartbeat', async () => {
    const start = await restart();
    await sleep(3000);
    assert.equal(await present('.update-banner'), false, 'no banner before the wait is over');
    await waitFor('.update-banner', 'the update banner');
    const waited = Date.now() - start;
    assert.ok(waited >= 4000 && waited < 12000, `banner after ${waited} ms`);
    assert.match(await text('.update-banner'), /Доступна версия 0\.12\.0/);
    const checks = host.requests.filter((r) => r.path.startsWith('/updates/'));
    assert.deepEqual(checks.map((r) => r.path), ['/updates/latest.json', '/updates/releases.json']);
    assert.equal(checks[0].headers['user-agent'], 'Vennic-Updater');

    for (let i = 0; i < 50 && host.pings().length === 0; i++) await sleep(100);
    const pings = host.pings();
    assert.equal(pings.length, 1);
    assert.equal(pings[0].method, 'POST');
    assert.equal(pings[0].headers['user-agent'], 'Vennic-Telemetry');
    const body = JSON.parse(pings[0].body);
    assert.deepEqual(Object.keys(body), ['installId', 'event', 'version', 'os', 'arch', 'channel']);
    assert.equal(body.installId, readFileSync(join(data, 'install-id'), 'utf8'));
    assert.equal(body.version, VERSION);
    assert.match(body.os, /^Linux/);
    // The date is written once the host has answered, a moment after it got the ping.
    for (let i = 0; i < 50 && !existsSync(join(data, 'last-ping')); i++) await sleep(100);
    assert.equal(readFileSync(join(data, 'last-ping'), 'utf8'), new Date().toISOString().slice(0, 10));

    await shoot(session, 'updates-banner-light');
    await theme('dark');
    await shoot(session, 'updates-banner-dark');
    await theme('light');
  });

  it('the banner covers no control of the chat or the character page, at 1280x800 and at 980x640', async () => {
    const win = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n').filter(Boolean).at(-1);
    const [width, height] = xdotool('getwindowgeometry', '--shell', win).match(/WIDTH=(\d+)\nHEIGHT=(\d+)/).slice(1);
    const sizes = [
      [1280, 800],
      [980, 640],
    ];
    const resize = async (w, h) => {
      xdotool('windowsize', '--sync', win, String(w), String(h));
      await session.waitFor(`function () { return window.innerWidth === ${w} && window.innerHeight === ${h}; }`, {
        what: `the window at ${w}x${h}`,
      });
    };
    // True when the element at the centre of the first `selector` whose text
    // matches `text` is that element (or lies inside it); else what is there.
    const hitsItself = (selector, text = '') =>
      session.exec(
        (s, t) => {
          const el = [...document.querySelectorAll(s)].find((e) => e.innerText.includes(t));
          if (!el) return `no ${s}`;
          const r = el.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return hit !== null && (hit === el || el.contains(hit)) ? true : `${s} is under ${hit?.className ?? hit}`;
        },
        selector,
        text,
      );
    const openChat = async () => {
      await session.exec(() => document.querySelector('.recent-item').click());
      await waitFor('.composer', 'the chat');
    };
    const typeDraft = (value) =>
      session.exec((v) => {
        const area = document.querySelector('.composer-text');
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, v);
        area.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      }, value);
    const toastsAboveBanner = () =>
      session.exec(() => document.querySelector('.toasts').getBoundingClientRect().bottom <= document.querySelector('.update-banner').getBoundingClientRect().top);

    try {
      await openChat();
      for (const [w, h] of sizes) {
        await resize(w, h);
        assert.equal(await present('.update-banner'), true);
        assert.equal(await toastsAboveBanner(), true, `toasts above the banner at ${w}x${h}`);
        assert.equal(await hitsItself('.suggest-row .btn', 'Продолжить'), true, `"Продолжить" at ${w}x${h}`);
        assert.equal(await hitsItself('.composer-btn.send'), true, `send at ${w}x${h}`);
        // The greeting menu opens whole, below its button, clear of the sidebar.
        assert.match(await text('.greeting-current'), /Приветствие 2 из 3/);
        await session.exec(() => document.querySelector('.greeting-current').click());
        await waitFor('.greeting-menu', 'the greeting menu');
        const menu = await session.exec(() => {
          const m = document.querySelector('.greeting-menu').getBoundingClientRect();
          const b = document.querySelector('.greeting-current').getBoundingClientRect();
          const s = document.querySelector('.sidebar').getBoundingClientRect();
          return { height: m.height, below: m.top >= b.bottom, clear: m.left >= s.right, items: document.querySelectorAll('.greeting-menu .menu-item').length };
        });
        assert.ok(menu.height > 3 * 24 && menu.below && menu.clear && menu.items === 3, JSON.stringify(menu));
        for (const item of ['Приветствие 1', 'Приветствие 2', 'Приветствие 3']) {
          assert.equal(await hitsItself('.greeting-menu .menu-item', item), true, `${item} at ${w}x${h}`);
        }
        await shoot(session, `updates-chat-${w}-greeting-menu-light`);
        await theme('dark');
        await shoot(session, `updates-chat-${w}-greeting-menu-dark`);
        await theme('light');
        await session.exec(() => document.querySelector('.greeting-current').click());

        // The character page keeps its title; its buttons say less first.
        await session.exec(() => [...document.querySelectorAll('.sidebar .nav-item')].find((b) => b.innerText.includes('Персонажи')).click());
        await waitFor('.character-tile-main', 'the library');
        await session.exec(() => document.querySelector('.character-tile-main').click());
        await waitFor('.character-title-text', 'the character page');
        const header = await session.exec(() => {
          const t = document.querySelector('.character-title-text');
          const r = document.querySelector('.character-header').getBoundingClientRect();
          const buttons = [...document.querySelectorAll('.character-actions button')].map((b) => b.getBoundingClientRect());
          return { title: t.getBoundingClientRect().width, cut: t.scrollWidth > t.clientWidth, inside: buttons.every((b) => b.right <= r.right && b.left >= r.left) };
        });
        assert.ok(header.title >= 40 && header.inside, `the header at ${w}x${h}: ${JSON.stringify(header)}`);
        await shoot(session, `updates-character-${w}-light`);
        await theme('dark');
        await shoot(session, `updates-character-${w}-dark`);
        await theme('light');
        await openChat();
      }

      // While a reply streams slowly, the stop button is reachable too.
      for (const [w, h] of sizes) {
        await resize(w, h);
        model.service.plans.push({ deltas: Array.from({ length: 200 }, (_, i) => `слово${i} `), gapMs: 150 });
        await typeDraft(`Расскажи о маяке (${w})`);
        assert.equal(await hitsItself('.composer-btn.send'), true, `send with a draft at ${w}x${h}`);
        await session.exec(() => document.querySelector('.composer-btn.send').click());
        await waitFor('.composer-btn.stop', 'the stop button');
        assert.equal(await hitsItself('.composer-btn.stop'), true, `stop at ${w}x${h}`);
        await shoot(session, `updates-chat-${w}-streaming-light`);
        await theme('dark');
        await shoot(session, `updates-chat-${w}-streaming-dark`);
        await theme('light');
        await session.exec(() => document.querySelector('.composer-btn.stop').click());
        await waitFor('.composer-btn.send', 'the send button back');
      }
    } finally {
      xdotool('windowsize', '--sync', win, width, height);
    }
  });

  it('"Что нового" shows the update with its releases', async () => {
    assert.ok(await click('Что нового', '.update-banner'));
    await waitFor('.update-window', 'the update dialog');
    const shown = await text('.update-window');
    assert.match(shown, /Доступно обновление/);
    assert.match(shown, /Установлена 0\.10\.25 · новая 0\.12\.0/);
    assert.match(shown, /Новый конструктор[\s\S]*Переводы карточек/);
    assert.doesNotMatch(shown, /Первый публичный выпуск/);
    assert.match(shown, /5 марта 2026 г\./);
    assert.match(shown, /Скачать 0\.12\.0/);
    await shoot(session, 'updates-dialog-update-light');
    await theme('dark');
    await shoot(session, 'updates-dialog-update-dark');
    await theme('light');
    assert.ok(await click('Закрыть', '.update-window'));
    assert.equal(await present('.update-window'), false);
    assert.equal(await present('.update-banner'), false);
  });

  it('"Позже" hides the banner for that version only; the heartbeat waits for the next day', async () => {
    await restart();
    await waitFor('.update-banner', 'the banner again');
    assert.ok(await click('Позже', '.update-banner'));
    assert.equal(await present('.update-banner'), false);

    await restart();
    await sleep(7000);
    assert.equal(await present('.update-banner'), false, 'the postponed version stays quiet');

    host.routes.set('GET /updates/latest.json', manifest('0.13.0', { notes: '' }));
    await restart();
    await waitFor('.update-banner', 'the banner of a newer version');
    assert.match(await text('.update-banner'), /Доступна версия 0\.13\.0[\s\S]*Вышло обновление Vennic\./);
    await sleep(1500);
    assert.equal(host.pings().length, 1, 'one heartbeat per UTC day');
  });

  it('About opens the release history above it', async () => {
    assert.ok(await click('О приложении', '.app'));
    await waitFor('.about-window', 'the About dialog');
    const about = await text('.about-window');
    assert.match(about, /версия 0\.10\.25/);
    assert.match(about, /~\/\.local\/share\/com\.vennic\.desktop/);
    assert.match(about, /Linux · \S+/);
    await shoot(session, 'updates-about-light');
    await theme('dark');
    await shoot(session, 'updates-about-dark');
    assert.ok(await click('Приватность', '.about-window'));
    await shoot(session, 'updates-about-privacy-dark');
    await theme('light');
    await shoot(session, 'updates-about-privacy-light');

    assert.ok(await click('История обновлений', '.about-window'));
    await waitFor('.update-window', 'the release history');
    const history = await text('.update-window');
    assert.match(history, /История обновлений/);
    assert.match(history, /Новый конструктор[\s\S]*Переводы карточек[\s\S]*Версия 0\.10\.25/);
    assert.match(history, /0\.10\.25 · 20 января 2026 г\./);
    await shoot(session, 'updates-dialog-history-light');
    await theme('dark');
    await shoot(session, 'updates-dialog-history-dark');
    await theme('light');
    // Escape belongs to the About dialog below, which must stay.
    await session.exec(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    assert.equal(await present('.about-window'), true);
    assert.ok(await click('Закрыть', '.update-window'));
    assert.equal(await present('.update-window'), false);
    assert.equal(await present('.about-window'), true);
  });

  it('a required update blocks the window and downloads through xdg-open', async () => {
    host.routes.set('GET /updates/latest.json', manifest('0.13.0', { mandatory: true }));
    assert.ok(await click('Проверить обновления', '.about-window'));
    await waitFor('.update-window', 'the blocking update dialog');
    const shown = await text('.update-window');
    assert.match(shown, /Это обновление обязательно\. Продолжить работу можно после установки\./);
    assert.equal(await session.exec(() => !!document.querySelector('.update-window [title="Закрыть"]')), false);
    assert.equal(await click('Закрыть', '.update-window'), false);
    await session.exec(() => document.querySelector('.update-overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    assert.equal(await present('.update-window'), true);
    await shoot(session, 'updates-dialog-required-light');
    await theme('dark');
    await shoot(session, 'updates-dialog-required-dark');
    await theme('light');

    assert.ok(await click('Скачать 0.13.0', '.update-window'));
    // The stub's shell creates the file before it writes the line: wait for the line.
    const line = () => (existsSync(opened) ? readFileSync(opened, 'utf8') : '');
    for (let i = 0; i < 50 && !line().endsWith('\n'); i++) await sleep(100);
    assert.equal(readFileSync(opened, 'utf8'), 'https://downloads.example.org/vennic-0.13.0.tar.gz\n');
    // The browser gets the app's environment, but not what the app set for
    // its own web engine (on a machine without a graphics processor).
    const env = readFileSync(`${opened}.env`, 'utf8');
    assert.match(env, /^PATH=/m);
    assert.doesNotMatch(env, /^WEBKIT_DISABLE_(COMPOSITING_MODE|DMABUF_RENDERER)=/m);
    assert.equal(await present('.update-window'), true);
  });

  it('Ctrl+Shift+L locks over the required update', async () => {
    const PIN = '1357';
    assert.deepEqual(await invoke('set_pin', { pin: PIN }), { value: null });
    await restart();
    await waitFor('.update-window', 'the blocking update dialog after the start');
    const win = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n').filter(Boolean).pop();
    const press = (...combos) => {
      xdotool('windowactivate', '--sync', win);
      for (const c of combos) xdotool('key', '--clearmodifiers', c);
    };
    // The focus starts on the dialog's download button and Tab keeps it there.
    const onDownload = () => session.exec(() => document.activeElement?.textContent.startsWith('Скачать') ?? false);
    assert.equal(await onDownload(), true);
    press('Tab');
    assert.equal(await onDownload(), true);
    press('ctrl+shift+l');
    await waitFor('.lock-screen', 'the lock screen over the update dialog');
    assert.equal(await present('.update-window'), false);
    await sleep(200);
    press(...PIN.split(''));
    await session.waitFor(`function () { return !document.querySelector('.lock-screen'); }`, {
      what: 'the unlocked frame',
    });
    assert.deepEqual(await invoke('disable_pin', { currentPin: PIN }), { value: null });
  });

  it('a required update without a safe download address shows its notes and closes with "Закрыть"', async () => {
    host.routes.set('GET /updates/latest.json', manifest('0.13.0', { mandatory: true, downloadUrl: 'http://downloads.example.org/vennic-0.13.0.tar.gz' }));
    await restart();
    await waitFor('.update-window', 'the update dialog at the start');
    const shown = await text('.update-window');
    assert.match(shown, /Новая версия: 0\.13\.0/);
    assert.match(shown, /Новый конструктор[\s\S]*Мастер из четырёх шагов/);
    assert.doesNotMatch(shown, /Скачать/);
    await shoot(session, 'updates-dialog-required-unsafe-light');
    await theme('dark');
    await shoot(session, 'updates-dialog-required-unsafe-dark');
    await theme('light');
    assert.ok(await click('Закрыть', '.update-footer'));
    assert.equal(await present('.update-window'), false);
  });

  it('sends no heartbeat with the switch off', async () => {
    host.routes.set('GET /updates/latest.json', manifest(VERSION));
    const settings = (await invoke('get_settings')).value;
    delete settings.hasApiKey;
    assert.deepEqual(await invoke('save_settings', { settings: { ...settings, telemetryEnabled: false } }), { value: null });
    rmSync(join(data, 'last-ping'));
    const before = host.pings().length;
    await restart();
    await sleep(7000);
    assert.equal(host.pings().length, before);
    assert.equal(existsSync(join(data, 'last-ping')), false);
  });
});
