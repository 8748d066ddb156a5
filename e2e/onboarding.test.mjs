// A first run as a new user walks it, in the real window: onboarding
// (key pasted from the X clipboard, profile, demo character), then the
// settings dialog (model picker, temperature, kept after reopening), the
// PIN lock (shortcut, wrong PINs, lock-out, unlock), and the deletion of
// the settings and the key back to onboarding. Screenshots of every
// onboarding step and every settings tab, light and dark, go to
// $VENNIC_E2E_OUT.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring, VENNIC_E2E_BINARY,
// VENNIC_E2E_OUT, VENNIC_E2E_KEYFILE). The app gets a fresh data
// directory of its own; the model service is a loopback fake.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startModelService } from './lib/model_service.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { findWindow, xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const KEYFILE = process.env.VENNIC_E2E_KEYFILE;
assert.ok(BINARY && OUT && KEYFILE, 'run through scripts/test.d/e2e.sh');

const KEY = 'sk-e2e-onboarding-7f3a';
const CATALOGUE = ['vendor/model-a', 'vendor/model-b', 'other/large-model'];

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;

// Owns the X clipboard with `text` until stopped (xclip in the foreground,
// so that the test holds the one process it started).
async function putOnClipboard(text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  await sleep(200);
  return () => child.kill('SIGTERM');
}

// Page-side helpers, installed after each page load: find an element by
// its text, press it, type into a field the way React sees typing.
function installHelpers() {
  const setValue = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  window.__t = {
    byText(selector, text) {
      return [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text) || null;
    },
    click(selector, text) {
      const el = text === undefined ? document.querySelector(selector) : window.__t.byText(selector, text);
      if (!el) throw new Error(`nothing to click: ${selector} ${text ?? ''}`);
      el.click();
      return true;
    },
    type(selector, value, index = 0) {
      const el = document.querySelectorAll(selector)[index];
      if (!el) throw new Error(`no field ${selector} #${index}`);
      setValue(el, value);
      return true;
    },
    labelled(text) {
      const label = window.__t.byText('label', text);
      return label ? document.getElementById(label.htmlFor) : null;
    },
    setValue,
  };
  return true;
}

describe('first run', () => {
  let driver;
  let session;
  let service;
  let windowId;
  const stops = [];

  const exec = (fn, ...args) => session.exec(fn, ...args);
  const waitText = (text, what = text) =>
    session.waitFor(`function () { return document.body.innerText.includes(${JSON.stringify(text)}); }`, { what });
  const waitFor = (selector, what = selector) =>
    session.waitFor(`function () { return !!document.querySelector(${JSON.stringify(selector)}); }`, { what });
  const waitGone = (selector) =>
    session.waitFor(`function () { return !document.querySelector(${JSON.stringify(selector)}); }`, { what: `${selector} gone` });
  const click = (selector, text) => exec((s, t) => window.__t.click(s, t === null ? undefined : t), selector, text ?? null);
  const call = (cmd, args = {}) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  // Real key presses, sent by the X server to our window.
  const keys = (...combo) => {
    xdotool('windowactivate', '--sync', windowId);
    for (const k of combo) xdotool('key', '--clearmodifiers', k);
  };
  const typeKeys = (text) => {
    xdotool('windowactivate', '--sync', windowId);
    xdotool('type', '--delay', '40', text);
  };

  function setDesktopScheme(scheme) {
    writeFileSync(KEYFILE, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
  }
  const waitTheme = (theme) =>
    session.waitFor(`function () { return document.documentElement.dataset.theme === '${theme}'; }`, { what: `the ${theme} theme` });

  // What the X server shows of our window once it shows something new and
  // has stopped changing: under load the web view paints well after the
  // DOM is ready, so every shot waits for a picture unlike the last one.
  let lastShot = null;
  async function capture(file) {
    const raw = `${file}.ppm`;
    await session.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    let previous = null;
    for (let i = 0; i < 60; i++) {
      await sleep(350);
      execFileSync('import', ['-window', windowId, `ppm:${raw}`]);
      const now = readFileSync(raw);
      const fresh = lastShot
        ? !now.equals(lastShot)
        : Number(execFileSync('convert', [`ppm:${raw}`, '-format', '%k', 'info:'], { encoding: 'utf8' })) > 8;
      if (fresh && previous && now.equals(previous)) break;
      previous = now;
    }
    lastShot = readFileSync(raw);
    execFileSync('convert', [`ppm:${raw}`, file]);
    rmSync(raw);
  }

  // The window as a person sees it, light and dark (the "system" theme
  // follows the desktop), then back to light.
  async function shoot(name) {
    for (const [scheme, theme] of [['prefer-light', 'light'], ['prefer-dark', 'dark']]) {
      setDesktopScheme(scheme);
      await waitTheme(theme);
      await capture(join(OUT, `${name}-${theme}.png`));
    }
    setDesktopScheme('prefer-light');
    await waitTheme('light');
  }

  before(async () => {
    setDesktopScheme('prefer-light');
    service = await startModelService({ models: CATALOGUE });
    const data = mkdtempSync(join(tmpdir(), 'vennic-onboarding-'));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-onboarding.log'), env: { VENNIC_DATA_DIR: data } });
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
    windowId = await findWindow('Vennic');
    // The model service's address is the one thing a new user would not
    // need to set: it is stored before the interface loads the settings.
    assert.deepEqual(await call('save_settings', { settings: { baseUrl: service.base } }), { value: null });
    await exec(() => {
      location.reload();
      return true;
    });
    await sleep(500);
    await session.waitFor(pageReady, { what: 'the reloaded page' });
    await exec(installHelpers);
  });

  after(async () => {
    for (const stop of stops) stop();
    if (session) await session.end();
    if (driver) driver.stop();
    if (service) service.server.close();
  });

  it('reads the desktop clipboard through the shell', async () => {
    stops.push(await putOnClipboard('  sk-clip-Ключ  '));
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('clipboard_read_text', {})), {
      value: '  sk-clip-Ключ  ',
    });
  });

  it('opens on onboarding; a key pasted with "Вставить" connects against the model service', async () => {
    await waitText('Истории, в которых вы — главный герой', 'the key step');
    await shoot('onboarding-1-key');
    stops.push(await putOnClipboard(`\n  ${KEY}  \n`));
    await click('button', 'Вставить');
    await session.waitFor(
      `function () { const f = document.querySelector('.onboarding-key-input'); return f && f.value === ${JSON.stringify(KEY)}; }`,
      { what: 'the pasted key' },
    );
    await click('button', 'Подключить ключ');
    await waitText('Как к вам обращаться?', 'the profile step');
    const tests = service.service.calls.filter((r) => r.url === '/api/v1/chat/completions');
    assert.ok(tests.length >= 1);
    assert.equal(tests[0].auth, `Bearer ${KEY}`);
    assert.equal(service.service.requests[0].messages[0].content, 'ping');
    await waitText('Шаг 2 из 3');
    await shoot('onboarding-2-profile');
  });

  it('saves the profile and opens the demo character from the last step', async () => {
    await exec(() => window.__t.type('.onboarding input.input', 'Алекс'));
    await click('button', 'Дальше');
    await waitText('Добавьте первого персонажа', 'the character step');
    await shoot('onboarding-3-character');
    const settings = (await call('get_settings')).value;
    assert.equal(settings.userName, 'Алекс');
    assert.equal(settings.hasApiKey, true);
    assert.ok(settings.chatModel !== '' && settings.chatModel === settings.translationModel, JSON.stringify(settings));
    assert.equal(settings.baseUrl, service.base);

    await click('button', 'Посмотреть демо');
    await waitGone('.onboarding');
    await waitText('Mira', "the demo character's page");
  });

  it('keeps a model picked with the picker and a new temperature across a reopening', async () => {
    keys('ctrl+comma');
    await waitFor('.settings-window', 'the settings');
    const tabs = [
      ['Основные', 'basic'],
      ['Детальные настройки', 'advanced'],
      ['Промпт', 'prompt'],
      ['Безопасность', 'security'],
      ['Данные', 'data'],
    ];
    for (const [i, [tab, name]] of tabs.entries()) {
      await click('[role="tab"]', tab);
      await sleep(150);
      await shoot(`settings-${i + 1}-${name}`);
    }

    await click('[role="tab"]', 'Детальные настройки');
    // The catalogue comes from the fake service when the dialog opens.
    await waitText('В списке 3 моделей.', 'the catalogue');
    // The address field is drawn at the fields' full height, not squeezed by its column.
    const addressHeight = await exec(() => window.__t.labelled('Адрес API').getBoundingClientRect().height);
    assert.ok(addressHeight >= 28, `"Адрес API" is ${addressHeight} px high`);
    await exec(() => {
      window.__t.labelled('Модель для чата').focus();
      return true;
    });
    await exec(() => {
      window.__t.setValue(window.__t.labelled('Модель для чата'), 'model-b');
      return true;
    });
    await session.waitFor(`function () { return !!window.__t.byText('.model-combo-row', 'vendor/model-b'); }`, {
      what: 'the filtered row',
    });
    await shoot('settings-2-advanced-picker');
    await exec(() => {
      window.__t.byText('.model-combo-row', 'vendor/model-b').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      return true;
    });
    await exec(() => {
      window.__t.setValue(document.querySelector('.settings-slider'), '1.2');
      return true;
    });
    await waitText('1.20');
    await click('button', 'Сохранить');
    await waitGone('.settings-window');
    await waitText('Настройки сохранены', 'the saved notice');

    keys('ctrl+comma');
    await waitFor('.settings-window', 'the settings again');
    await waitText('Выбрана своя модель. Изменить её можно в «Детальных настройках».');
    await click('[role="tab"]', 'Детальные настройки');
    const shown = await exec(() => ({
      chat: window.__t.labelled('Модель для чата').value,
      temperature: document.querySelector('.settings-slider').value,
    }));
    assert.deepEqual(shown, { chat: 'vendor/model-b', temperature: '1.2' });
    const stored = (await call('get_settings')).value;
    assert.equal(stored.chatModel, 'vendor/model-b');
    assert.equal(stored.temperature, 1.2);
  });

  it('enables a PIN, locks with Ctrl+Shift+L, locks out after five wrong PINs and opens with the right one', async () => {
    await click('[role="tab"]', 'Безопасность');
    await click('[role="switch"][aria-label="PIN из 4 цифр"]');
    await waitFor('.pin-form');
    await exec(() => window.__t.type('.pin-form input', '12a34', 0));
    assert.deepEqual(await exec(() => [...document.querySelectorAll('.pin-form input')].map((i) => i.value)), ['1234', '']);
    await exec(() => window.__t.type('.pin-form input', '1234', 1));
    await click('button', 'Включить PIN');
    await waitText('PIN включён. При следующем запуске приложение попросит его ввести.');
    await shoot('settings-4-security-pin');

    keys('ctrl+shift+l');
    await waitFor('.lock-card', 'the lock screen');
    assert.equal(await exec(() => !!document.querySelector('.settings-window')), false, 'locking closes the settings');
    await sleep(300); // the field takes the focus 60 ms after the screen shows
    const fieldReady = `function () { const f = document.querySelector('.lock-pin-input'); return f && !f.disabled && f.value === '' && document.activeElement === f; }`;
    for (let i = 1; i <= 4; i++) {
      await session.waitFor(fieldReady, { what: `the PIN field before try ${i}` });
      typeKeys('0000');
      await waitText('Неверный PIN', `wrong PIN ${i}`);
    }
    await session.waitFor(fieldReady, { what: 'the PIN field before try 5' });
    typeKeys('0000');
    await waitText('Слишком много попыток. Повторите через 30 с.', 'the lock-out');
    await shoot('lock-out');
    // The lock-out lasts 30 s in the back end; then the right PIN opens.
    await sleep(31000);
    await session.waitFor(fieldReady, { what: 'the PIN field after the lock-out' });
    typeKeys('1234');
    await waitGone('.lock-card');
    assert.deepEqual((await call('security_status')).value, { pinEnabled: true, locked: false });
  });

  it('"Удалить настройки и ключ" returns to onboarding with no page storage left', async () => {
    const kept = await exec(() => Object.keys(localStorage).filter((k) => k.startsWith('vennic:')));
    assert.ok(kept.length > 0, 'the picker stored its favourites');
    keys('ctrl+comma');
    await waitFor('.settings-window', 'the settings');
    await click('[role="tab"]', 'Данные');
    await click('button', 'Удалить настройки и ключ');
    const box = await findWindow('Удаление данных');
    xdotool('windowactivate', '--sync', box);
    // Focus starts on the safe button; the next one confirms.
    xdotool('key', 'Tab');
    xdotool('key', 'space');
    await waitText('Истории, в которых вы — главный герой', 'onboarding again');
    assert.deepEqual(await exec(() => Object.keys(localStorage).filter((k) => k.startsWith('vennic:'))), []);
    assert.equal((await call('get_settings')).value.hasApiKey, false);
    assert.deepEqual((await call('security_status')).value, { pinEnabled: false, locked: false });
  });
});
