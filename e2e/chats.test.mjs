// A user's chat with a character in the real window, against a loopback fake
// of the model service: starting the chat, switching the greeting, the reply
// length, a long streamed reply, stop, regenerate, continue, editing and
// deleting, the chat settings with the model picker, a suggestion, and the
// list's rename, pin and delete; screenshots of the chat in both themes; then
// a fresh chat whose first reply ends in view, and floods of deltas that leave
// the window answering and Stop working.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring, VENNIC_E2E_BINARY, VENNIC_E2E_OUT).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { startModelService } from './lib/model_service.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { answerNative, findWindow, xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
assert.ok(BINARY && OUT, 'run through scripts/test.d/e2e.sh');

const W3C_ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;

// ---- A card PNG with three greetings: a soft two-colour gradient picture.

function pngChunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([head, body, crc]);
}

function cardPng(card) {
  const w = 256;
  const h = 320;
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = Buffer.alloc(1 + w * 3);
    for (let x = 0; x < w; x++) {
      const t = (x + y) / (w + h);
      row[1 + x * 3] = Math.round(222 - 90 * t);
      row[2 + x * 3] = Math.round(120 + 40 * t);
      row[3 + x * 3] = Math.round(150 + 80 * t);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const json = Buffer.from(JSON.stringify(card)).toString('base64');
  const text = Buffer.concat([Buffer.from('chara\0', 'latin1'), Buffer.from(json, 'latin1')]);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    pngChunk('IHDR', ihdr),
    pngChunk('tEXt', text),
    pngChunk('IDAT', deflateSync(Buffer.concat(rows))),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

const GREETINGS = [
  '*Лира поднимает взгляд от карты.* Ты опоздал, путник. Садись ближе к огню.',
  '*В таверне шумно.* Эй, ты! Да, ты — поможешь мне с одним делом?',
  'Тихий вечер у реки. Лира протягивает тебе кружку горячего чая.',
];
const SHOWN_GREETINGS = GREETINGS.map((g) => g.replace(/\*/g, ''));
const CARD = {
  spec: 'chara_card_v2',
  spec_version: '2.0',
  data: {
    name: 'Лира',
    description: 'Странствующая картографка. Любит **старые карты** и горячий чай.',
    personality: 'Любопытная, насмешливая, верная.',
    scenario: 'Таверна на перекрёстке дорог.',
    first_mes: GREETINGS[0],
    mes_example: '',
    creator_notes: '',
    system_prompt: '',
    post_history_instructions: '',
    alternate_greetings: GREETINGS.slice(1),
    tags: ['фэнтези', 'приключения'],
    creator: 'e2e',
    character_version: '1',
    extensions: {},
  },
};

// ---- The model service.

function words(n, prefix) {
  return Array.from({ length: n }, (_, i) => `${prefix}${String(i + 1).padStart(2, '0')} `);
}

const SUGGESTIONS = ['Расскажи о карте.', 'Я присяду рядом.', 'А что за дело?'];

function chatModelService() {
  return startModelService({
    models: ['test/model', 'vendor/other-model', 'vendor/third-model'],
    // The key check sends "ping"; the other whole requests ask for suggestions.
    onCompletion: (request) => (request.messages?.at(-1)?.content === 'ping' ? 'pong' : JSON.stringify(SUGGESTIONS)),
  });
}

// ---- Driving the page.

/** Presses the confirming button of the native question box titled `title`. */
const confirmNative = (title) => answerNative(title, true);

/**
 * The window as the X server shows it (WebKit's own snapshot shows only the
 * background). Under load the X server gets the web view's frames late and
 * a stall looks like a still picture, so a shot waits for the page's next
 * frames, then for a picture unlike the last shot that holds still for
 * three captures. `settle: false` takes what shows (a reply still streaming).
 */
let lastShot = null;
async function screenshot(session, name, { settle = true } = {}) {
  const id = await findWindow('Vennic');
  const file = join(OUT, name);
  const raw = `${file}.ppm`;
  await session.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
  await sleep(settle ? 600 : 1200);
  let previous = null;
  let still = 0;
  for (let i = 0; settle && i < 30; i++) {
    execFileSync('import', ['-window', id, `ppm:${raw}`]);
    const now = readFileSync(raw);
    const fresh = !lastShot || !now.equals(lastShot);
    still = fresh && previous && now.equals(previous) ? still + 1 : 0;
    if (still >= 2) break;
    previous = now;
    await sleep(400);
  }
  if (!settle) execFileSync('import', ['-window', id, `ppm:${raw}`]);
  lastShot = readFileSync(raw);
  execFileSync('convert', [`ppm:${raw}`, file]);
  rmSync(raw);
}

/** `name-light.png` and `name-dark.png`: the page's palette swapped in place, so open menus stay open. */
async function screenshotBoth(session, name, options) {
  const current = await session.exec(() => document.documentElement.dataset.theme);
  for (const theme of ['light', 'dark']) {
    await session.exec((t) => {
      document.documentElement.dataset.theme = t;
      return true;
    }, theme);
    await screenshot(session, `${name}-${theme}.png`, options);
  }
  await session.exec((t) => {
    document.documentElement.dataset.theme = t;
    return true;
  }, current);
}

/** Waits for two animation frames of the page: what the last change scheduled has run. */
function frames(session) {
  return session.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
}

/** Opens and closes the character panel by real clicks; answers the ms until it showed. */
async function clickToPanel(page) {
  const t0 = Date.now();
  await page.click('.chat-header button', 'Показать панель персонажа');
  await page.waitText('.character-panel', 'Странствующая картографка');
  const ms = Date.now() - t0;
  await page.click('.character-panel button', 'Закрыть');
  return ms;
}

class Page {
  constructor(session) {
    this.s = session;
    this.mark = 0;
  }

  invoke(cmd, args = {}) {
    return this.s.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  }

  /** Waits for the first enabled element matching `css` whose text, title or label matches `text` (a regex source). */
  async element(css, text = null, { timeout = 15000 } = {}) {
    const tag = `e${++this.mark}`;
    await this.s.waitFor(
      `function () {
        const re = ${text === null ? 'null' : `new RegExp(${JSON.stringify(text)})`};
        for (const el of document.querySelectorAll(${JSON.stringify(css)})) {
          const label = [el.textContent, el.getAttribute('title'), el.getAttribute('aria-label')].join('\\n');
          if (re && !re.test(label)) continue;
          if (el.disabled) continue;
          el.setAttribute('data-e2e', ${JSON.stringify(tag)});
          return true;
        }
        return false;
      }`,
      { timeout, what: `${css} ${text ?? ''}` },
    );
    const found = await this.s.req('POST', '/element', { using: 'css selector', value: `[data-e2e="${tag}"]` });
    return found[W3C_ELEMENT];
  }

  /** A real pointer click through the driver. */
  async click(css, text = null) {
    const id = await this.element(css, text);
    await this.s.req('POST', `/element/${id}/click`, {});
  }

  /** Rests the pointer on the element, so hover-shown controls appear. */
  async hover(css, text = null) {
    const id = await this.element(css, text);
    await this.s.req('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 50, origin: { [W3C_ELEMENT]: id }, x: 0, y: 0 }],
        },
      ],
    });
  }

  /** Key presses through the driver (for instance "\uE007", Enter). */
  async keys(css, text) {
    const id = await this.element(css);
    await this.s.req('POST', `/element/${id}/value`, { text });
  }

  /** Replaces a field's text the way the page sees typing (one input event) and focuses it. */
  setValue(css, value) {
    return this.s.exec(
      (css, value) => {
        const el = document.querySelector(css);
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.focus();
        return true;
      },
      css,
      value,
    );
  }

  /** The texts of the settled message bubbles, in order. */
  bubbles() {
    return this.s.exec(() =>
      Array.from(document.querySelectorAll('.chat-list .msg:not(.msg-streaming) .msg-bubble')).map((b) => b.textContent.trim()),
    );
  }

  waitIdle() {
    return this.s.waitFor(`function () { return !!document.querySelector('.chat-pane') && !document.querySelector('.msg-streaming'); }`, {
      what: 'the stream to end',
      timeout: 30000,
    });
  }

  waitText(css, text) {
    return this.s.waitFor(
      `function () { return Array.from(document.querySelectorAll(${JSON.stringify(css)})).some((e) => e.textContent.includes(${JSON.stringify(text)})); }`,
      { what: `${css} with ${text}` },
    );
  }

  /** Records every distinct text of the streaming row from now on. */
  recordStream() {
    return this.s.exec(() => {
      const seen = [];
      window.__e2eStream = seen;
      const grab = () => {
        const row = document.querySelector('.msg-streaming .chat-prose');
        const text = row ? row.textContent : null;
        if (text && seen.at(-1) !== text) seen.push(text);
      };
      const observer = new MutationObserver(grab);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      window.__e2eStopRecording = () => observer.disconnect();
      return true;
    });
  }

  stopRecording() {
    return this.s.exec(() => {
      window.__e2eStopRecording();
      return window.__e2eStream;
    });
  }

  async send(text) {
    await this.setValue('.composer-text', text);
    await this.keys('.composer-text', '\uE007');
  }

  async reload() {
    await this.s.exec(() => {
      setTimeout(() => location.reload(), 0);
      return true;
    });
    await sleep(500);
    await this.s.waitFor(pageReady, { what: 'the reloaded page' });
    await this.s.waitFor(`function () { return !!document.querySelector('.app'); }`, { what: 'the frame' });
  }

  /** Polls a command until `ok` holds for its answer. */
  async until(cmd, args, ok) {
    let value;
    for (let i = 0; i < 50; i++) {
      value = (await this.invoke(cmd, args)).value;
      if (ok(value)) return value;
      await sleep(100);
    }
    return value;
  }
}

describe('a chat in the window', () => {
  let driver;
  let session;
  let page;
  let model;
  let chatId;

  before(async () => {
    model = await chatModelService();
    const data = mkdtempSync(join(tmpdir(), 'vennic-chats-'));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-chats.log'), env: { VENNIC_DATA_DIR: data } });
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
    page = new Page(session);

    const settings = (await page.invoke('get_settings')).value;
    delete settings.hasApiKey;
    const saved = await page.invoke('save_settings', {
      settings: { ...settings, baseUrl: model.base, chatModel: 'test/model', translationModel: 'test/model', theme: 'light', targetLang: 'ru' },
    });
    assert.deepEqual(saved, { value: null });
    assert.deepEqual(await page.invoke('set_api_key', { key: 'sk-e2e' }), { value: null });
    const file = join(data, 'Лира.png');
    writeFileSync(file, cardPng(CARD));
    const imported = await page.invoke('import_cards', { paths: [file] });
    assert.equal(imported.value[0].error, null, JSON.stringify(imported));
    // The interface loads what is now stored.
    await page.reload();
  });

  after(async () => {
    if (session) await session.end();
    if (driver) driver.stop();
    model?.server.close();
  });

  it('starts a chat from the character and switches the greeting before the first message', async () => {
    await page.click('.sidebar button', 'Персонажи');
    await page.click('.character-tile-main', 'Лира');
    // The character's page: a character without chats offers "В чат".
    await page.click('.view button', '^\\s*В чат');
    await page.waitText('.chat-pane .msg-assistant', 'Ты опоздал');
    chatId = (await page.invoke('list_chats')).value[0].id;

    await page.waitText('.greeting-switcher', 'Приветствие 1 из 3');
    await page.click('.greeting-switcher button', 'Следующее приветствие');
    await page.waitText('.greeting-switcher', 'Приветствие 2 из 3');
    await page.waitText('.chat-pane .msg-assistant', 'В таверне шумно');
    await page.click('.greeting-switcher button', 'Предыдущее приветствие');
    await page.waitText('.greeting-switcher', 'Приветствие 1 из 3');
    await page.click('.greeting-switcher button', 'Предыдущее приветствие');
    await page.waitText('.greeting-switcher', 'Приветствие 3 из 3');
    await page.waitText('.chat-pane .msg-assistant', 'Тихий вечер у реки');
    await screenshotBoth(session, 'chat-greeting');
    const stored = (await page.invoke('get_chat', { id: chatId })).value;
    assert.equal(stored.chat.greetingIndex, 2);
    assert.deepEqual(stored.messages.map((m) => m.content), [GREETINGS[2]]);
  });

  it('changes the reply length', async () => {
    await page.click('.reply-length button', 'Длина: Обычно');
    await page.element('.reply-length [role="menuitemradio"]', 'Длинно');
    await screenshotBoth(session, 'chat-reply-length');
    await page.click('.reply-length [role="menuitemradio"]', 'Длинно');
    await page.waitText('.reply-length', 'Длина: Длинно');
    const stored = await page.until('get_chat', { id: chatId }, (d) => d.settings.replyLength === 'long');
    assert.equal(stored.settings.replyLength, 'long');
  });

  it('streams 50 deltas into the pane in order before it settles', async () => {
    const deltas = words(50, 'слово');
    model.service.plans.push({ deltas, gapMs: 25 });
    await page.recordStream();
    await page.send('Расскажи, куда ведёт эта карта?');
    await page.waitText('.msg-user', 'Расскажи, куда ведёт эта карта?');
    await page.waitIdle();
    const seen = await page.stopRecording();
    const full = deltas.join('').trim();
    assert.ok(seen.length >= 10, `the row grew in steps (${seen.length})`);
    for (let i = 1; i < seen.length; i++) {
      assert.ok(seen[i].trim().startsWith(seen[i - 1].trim()), `step ${i} continues step ${i - 1}: ${seen[i - 1]} / ${seen[i]}`);
    }
    // Drawn once per frame: the row may end before its last growth is drawn; the stored reply is whole.
    assert.ok(full.startsWith(seen.at(-1).trim()), seen.at(-1));
    assert.deepEqual((await page.bubbles()).slice(-2), ['Расскажи, куда ведёт эта карта?', full]);
    assert.equal(await session.exec(() => document.querySelector('.composer-text').value), '');
    assert.equal(model.service.requests.at(-1).model, 'test/model');
  });

  it('stops a reply midway and keeps the partial text', async () => {
    model.service.plans.push({ deltas: words(120, 'часть'), gapMs: 120 });
    await page.send('Подожди, не спеши.');
    await session.waitFor(
      `function () { const r = document.querySelector('.msg-streaming .chat-prose'); return !!r && r.textContent.includes('часть03'); }`,
      { what: 'a few deltas' },
    );
    await screenshotBoth(session, 'chat-streaming', { settle: false });
    await page.click('.composer button', 'Остановить');
    await page.waitIdle();
    const last = (await page.bubbles()).at(-1);
    assert.match(last, /^часть01 часть02 часть03/);
    assert.ok(!last.includes('часть120'), 'the reply stopped early');
    const stored = (await page.invoke('get_chat', { id: chatId })).value.messages.at(-1);
    assert.equal(stored.content, last);
  });

  it('regenerates the last reply, continues it, and regenerates from an earlier message', async () => {
    model.service.plans.push({ deltas: ['Ладно, ', 'расскажу по порядку.'], gapMs: 10 });
    const lastAssistant = '.chat-list .msg-assistant:last-child';
    await page.hover(lastAssistant);
    await page.click(`${lastAssistant} .msg-actions button`, 'Перегенерировать с этого места');
    await page.click(`${lastAssistant} .msg-actions button`, 'Нажмите ещё раз, чтобы перегенерировать');
    await page.waitText('.chat-list .msg-assistant', 'расскажу по порядку.');
    await page.waitIdle();
    assert.equal((await page.bubbles()).at(-1), 'Ладно, расскажу по порядку.');

    model.service.plans.push({ deltas: ['Карта ведёт ', 'к старой башне.'], gapMs: 10 });
    await page.click('.suggest-row button', 'Продолжить');
    await page.waitText('.chat-list .msg-assistant', 'к старой башне.');
    await page.waitIdle();
    assert.deepEqual((await page.bubbles()).slice(-2), ['Ладно, расскажу по порядку.', 'Карта ведёт к старой башне.']);

    model.service.plans.push({ deltas: ['Карта? ', 'Она ведёт на север.'], gapMs: 10 });
    const firstUser = '.chat-list .msg-user';
    await page.hover(firstUser);
    await page.click(`${firstUser} .msg-actions button`, 'Перегенерировать ответ');
    await page.click(`${firstUser} .msg-actions button`, 'Нажмите ещё раз');
    await page.waitText('.chat-list .msg-assistant', 'Она ведёт на север.');
    await page.waitIdle();
    assert.deepEqual(await page.bubbles(), [SHOWN_GREETINGS[2], 'Расскажи, куда ведёт эта карта?', 'Карта? Она ведёт на север.']);
  });

  it('edits a message and deletes one', async () => {
    await page.hover('.chat-list .msg-user');
    await page.click('.chat-list .msg-user .msg-actions button', 'Редактировать');
    await page.setValue('.msg-editor textarea', 'Расскажи, куда ведёт эта старая карта?');
    await page.click('.msg-editor button', 'Сохранить');
    await page.waitText('.chat-list .msg-user', 'эта старая карта');
    const stored = (await page.invoke('get_chat', { id: chatId })).value.messages;
    assert.equal(stored[1].content, 'Расскажи, куда ведёт эта старая карта?');

    const lastAssistant = '.chat-list .msg-assistant:last-child';
    await page.hover(lastAssistant);
    await page.click(`${lastAssistant} .msg-actions button`, '(^|\n)Удалить(\n|$)');
    await page.click(`${lastAssistant} .msg-actions button`, 'Нажмите ещё раз, чтобы удалить');
    await session.waitFor(`function () { return document.querySelectorAll('.chat-list .msg').length === 2; }`, { what: 'the deletion' });
    assert.equal((await page.invoke('get_chat', { id: chatId })).value.messages.length, 2);
  });

  it("picks the chat's model in its settings through the picker", async () => {
    await page.click('.chat-header button', '(^|\n)Настройки чата(\n|$)');
    await page.element('.chat-settings [role="tab"]', 'Модель');
    await screenshotBoth(session, 'chat-settings');
    await page.click('.chat-settings [role="tab"]', 'Модель');
    await page.click('.chat-settings input[role="combobox"]');
    await page.waitText('.model-combo-menu', 'vendor/other-model');
    await screenshotBoth(session, 'chat-model-picker');
    await page.click('.model-combo-row', 'vendor/other-model');
    assert.equal(await session.exec(() => document.querySelector('.chat-settings input[role="combobox"]').value), 'vendor/other-model');
    await page.click('.chat-settings .modal-footer button', 'Сохранить');
    await session.waitFor(`function () { return !document.querySelector('.chat-settings'); }`, { what: 'the dialog to close' });
    const stored = (await page.invoke('get_chat', { id: chatId })).value;
    assert.equal(stored.settings.model, 'vendor/other-model');
    assert.equal(stored.settings.replyLength, 'long');

    model.service.plans.push({ deltas: ['Северная ', 'башня стоит ', 'на утёсе.'], gapMs: 10 });
    await page.send('А кто там живёт?');
    await page.waitText('.chat-list .msg-assistant', 'на утёсе.');
    await page.waitIdle();
    assert.equal(model.service.requests.at(-1).model, 'vendor/other-model');
  });

  it('draws a streamed reply with ranges, a nested list and a quote as Markdown does', async () => {
    const reply = 'Дорога займёт 2~3 дня, обратно 4~5 дней.\n\n- Север\n  - башня\n  - мост\n- Юг\n\n> Старая карта\n> не врёт.';
    // Cut inside the ranges, so a tilde arrives on its own.
    const deltas = ['Дорога займёт 2', '~3 дня, обратно 4~', '5 дней.\n\n- Север\n', '  - башня\n  - мост\n- Юг\n\n> Старая', ' карта\n> не врёт.'];
    assert.equal(deltas.join(''), reply);
    model.service.plans.push({ deltas, gapMs: 40 });
    await page.send('Сколько идти до башни?');
    await page.waitText('.chat-list .msg-assistant', 'не врёт.');
    await page.waitIdle();
    const drawn = await session.exec(() => {
      const prose = [...document.querySelectorAll('.chat-list .msg-assistant .chat-prose')].at(-1);
      const line = parseFloat(getComputedStyle(prose.querySelector('p')).lineHeight);
      const lines = (el) => Math.round(el.getBoundingClientRect().height / line);
      const quote = prose.querySelector('blockquote');
      const padding = parseFloat(getComputedStyle(quote).paddingTop) + parseFloat(getComputedStyle(quote).paddingBottom);
      return {
        first: prose.querySelector('p').textContent,
        struck: prose.querySelectorAll('del, s').length,
        outer: lines(prose.querySelector('li')),
        list: lines(prose.querySelector('ul')),
        quote: Math.round((quote.getBoundingClientRect().height - padding) / line),
      };
    });
    assert.deepEqual(drawn, { first: 'Дорога займёт 2~3 дня, обратно 4~5 дней.', struck: 0, outer: 3, list: 4, quote: 2 });
    await screenshotBoth(session, 'chat-markdown');
  });

  it("breaks a long word at the bubble's edge, scrolls a table too wide for it, and fits a short reply's bubble to its text", async () => {
    const word = `https://example.org/${'дорога'.repeat(120)}`;
    const reply = `Карта здесь: ${word}\n\n| место | адрес |\n|---|---|\n| башня | ${'к'.repeat(400)} |`;
    model.service.plans.push({ deltas: [reply.slice(0, 300), reply.slice(300)], gapMs: 40 });
    await page.send('Где карта?');
    await page.waitText('.chat-list .msg-assistant', 'башня');
    await page.waitIdle();
    const drawn = await session.exec(() => {
      const list = document.querySelector('.chat-list');
      const bubbles = [...list.querySelectorAll('.msg-assistant .msg-bubble')];
      const long = bubbles.at(-1);
      const short = bubbles.reduce((a, b) => (b.textContent.length < a.textContent.length ? b : a));
      const table = long.querySelector('table');
      const column = long.closest('.msg-body').getBoundingClientRect();
      const line = parseFloat(getComputedStyle(long.querySelector('p')).lineHeight);
      return {
        overflow: list.scrollWidth - list.clientWidth,
        longRight: long.getBoundingClientRect().right - column.right,
        tableRight: table.getBoundingClientRect().right - long.getBoundingClientRect().right,
        tableScrolls: table.scrollWidth > table.clientWidth,
        headLines: [...table.querySelectorAll('th')].map((th) => Math.round(th.getBoundingClientRect().height / line)),
        wordLines: Math.round(long.querySelector('p').getBoundingClientRect().height / line),
        shortShare: short.getBoundingClientRect().width / column.width,
      };
    });
    assert.ok(drawn.overflow <= 0, `the list scrolls sideways by ${drawn.overflow} px`);
    assert.ok(drawn.longRight <= 0.5, `the bubble ends ${drawn.longRight} px past its column`);
    assert.ok(drawn.tableRight <= 0.5, `the table ends ${drawn.tableRight} px past its bubble`);
    // A table too wide for the bubble scrolls sideways; its short words stay whole.
    assert.ok(drawn.tableScrolls, 'the table scrolls sideways');
    assert.deepEqual(drawn.headLines, [1, 1]);
    assert.ok(drawn.wordLines >= 3, `the long word takes ${drawn.wordLines} lines`);
    assert.ok(drawn.shortShare < 0.5, `a short reply's bubble takes ${drawn.shortShare} of its column`);
    await screenshotBoth(session, 'chat-long-word');
  });

  it('fills the composer from a suggestion', async () => {
    await page.click('.suggest button', 'Подсказать');
    await page.click('.suggest-menu [role="menuitem"]', 'Обычный ответ');
    await page.waitText('.suggest-panel-head', 'Обычный ответ · 3 варианта');
    await screenshotBoth(session, 'chat-suggestions');
    await page.click('.suggest-variant', 'Я присяду рядом.');
    await session.waitFor(`function () { return document.querySelector('.composer-text').value === 'Я присяду рядом.'; }`, {
      what: 'the composer text',
    });
    assert.equal(await session.exec(() => !!document.querySelector('.suggest-panel')), false);
  });

  it('looks right in both themes', async () => {
    await page.hover('.chat-header button', 'Скрыть фон|Показать фон');
    // The pointer moves on into the popover: the button's tooltip closes.
    await page.hover('.backdrop-popover');
    // The backdrop shows the copy blurred once on a canvas, not a live filter.
    await session.waitFor(`function () { const i = document.querySelector('.chat-backdrop img'); return !!i && i.complete && i.src.startsWith('data:image/png'); }`, {
      what: 'the blurred backdrop copy',
    });
    assert.equal(await session.exec(() => document.querySelector('.chat-backdrop img').style.filter), '');
    await screenshotBoth(session, 'chat-backdrop');
    await page.hover('.chat-list .msg-assistant:last-child');
    await sleep(1000);
    await screenshot(session, 'chat-light.png');
    await page.click('.sidebar button', 'Тёмная');
    await session.waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, { what: 'the dark theme' });
    await page.click('.chat-header button', 'Показать панель персонажа');
    await page.waitText('.character-panel', 'Странствующая картографка');
    await page.hover('.composer-hint, .composer');
    await sleep(1000);
    await screenshot(session, 'chat-dark.png');
    // Below 1050 px the character panel floats over the chat.
    const win = await findWindow('Vennic');
    const [width, height] = xdotool('getwindowgeometry', '--shell', win).match(/WIDTH=(\d+)\nHEIGHT=(\d+)/).slice(1);
    xdotool('windowsize', '--sync', win, '960', height);
    await screenshotBoth(session, 'chat-narrow');
    xdotool('windowsize', '--sync', win, width, height);
    await page.click('.character-panel button', 'Закрыть');
    await page.click('.sidebar button', 'Светлая');
  });

  it("shows a proxy's HTML error page as its title, never as markup", async () => {
    const page502 =
      '<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n' +
      '<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n';
    model.service.plans.push({ status: 502, contentType: 'text/html', body: page502 });
    await page.send('Ты здесь?');
    await page.waitText('.chat-error-text', 'nano-gpt недоступен (HTTP 502): 502 Bad Gateway');
    const shown = await session.exec(() => document.querySelector('.chat-error-text').textContent);
    assert.equal(shown, 'nano-gpt недоступен (HTTP 502): 502 Bad Gateway');
    await page.click('.chat-error button', 'Скрыть');
    await session.waitFor(`function () { return !document.querySelector('.chat-error'); }`, {
      what: 'the error bar to close',
    });
  });

  it('renames, pins and deletes the chat from the list', async () => {
    await page.click('.chat-header button', 'К списку чатов');
    await page.waitText('.chat-group-label', 'Сегодня');
    const openMenu = () =>
      session.exec(() => {
        const item = document.querySelector('.chat-item');
        const r = item.getBoundingClientRect();
        item.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 60, clientY: r.top + 20, button: 2 }));
        return true;
      });

    await openMenu();
    await page.click('.chat-context-menu [role="menuitem"]', 'Переименовать');
    await page.setValue('.chat-rename', 'Вечер у карты');
    await page.keys('.chat-rename', '\uE007');
    const renamed = await page.until('list_chats', {}, (l) => l[0].title === 'Вечер у карты');
    assert.equal(renamed[0].title, 'Вечер у карты');

    await openMenu();
    await page.click('.chat-context-menu [role="menuitem"]', 'Закрепить');
    await page.waitText('.chat-group-label', 'Закреплённые');
    await screenshotBoth(session, 'chat-list');
    assert.equal((await page.invoke('list_chats')).value[0].pinned, true);

    await openMenu();
    await page.click('.chat-context-menu [role="menuitem"]', 'Удалить');
    await confirmNative('Удалить чат');
    await page.waitText('.empty-state', 'Пока нет чатов.');
    await screenshotBoth(session, 'chat-list-empty');
    assert.deepEqual((await page.invoke('list_chats')).value, []);
  });

  it('ends the first reply of a fresh chat with its last line above the composer', async () => {
    await page.click('.sidebar button', 'Персонажи');
    await page.click('.character-tile-main', 'Лира');
    await page.click('.view button', '^\\s*В чат');
    await page.waitText('.chat-pane .msg-assistant', 'Ты опоздал');
    const paragraphs = Array.from({ length: 24 }, (_, i) => `Абзац ${i + 1}: дорога уходит на север, к старой башне.\n\n`);
    model.service.plans.push({ deltas: [...paragraphs, 'Последняя строка ответа.'], gapMs: 15 });
    await page.send('Расскажи про дорогу.');
    await page.waitIdle();
    await page.waitText('.chat-list .msg-assistant', 'Последняя строка ответа.');
    await frames(session);
    const view = await session.exec(() => {
      const list = document.querySelector('.chat-list');
      const last = document.querySelector('.chat-list .msg:last-child .msg-bubble');
      return {
        lastBottom: last.getBoundingClientRect().bottom,
        composerTop: document.querySelector('.chat-bottom').getBoundingClientRect().top,
        overflow: list.scrollHeight - list.clientHeight,
        toLatest: !!document.querySelector('.to-latest'),
      };
    });
    assert.ok(view.overflow > 200, `the reply is taller than the list (${view.overflow})`);
    assert.ok(view.lastBottom <= view.composerTop + 1, `the last line ${view.lastBottom} is above the composer ${view.composerTop}`);
    assert.equal(view.toLatest, false);
    await screenshotBoth(session, 'chat-first-reply');
  });

  it('answers a click within 1 s through a flood of 100,000 deltas, and ends the reply at the cap with a note', async () => {
    model.service.plans.push({ deltas: Array(100000).fill('слово '), gapMs: 0, burst: 2000 });
    await page.send('Говори без остановки.');
    await session.waitFor(`function () { return !!document.querySelector('.msg-streaming .chat-prose'); }`, { what: 'the first text' });
    const clickMs = await clickToPanel(page);
    assert.ok(clickMs < 1000, `the click took ${clickMs} ms`);
    await page.waitIdle();
    await page.waitText('.chat-list .msg-assistant:last-child', 'Ответ обрезан: слишком длинный');
    const stored = (await page.invoke('list_chats')).value[0];
    const last = (await page.invoke('get_chat', { id: stored.id })).value.messages.at(-1);
    assert.ok(last.content.startsWith('слово слово') && last.content.endsWith('\n\nОтвет обрезан: слишком длинный'), last.content.slice(-80));
    assert.ok(last.content.length < 70000, `${last.content.length} characters stored`);
  });

  it('stops a flooding reply within 1 s', async () => {
    model.service.plans.push({ deltas: Array(100000).fill('слово '), gapMs: 1 });
    await page.send('А теперь ещё.');
    await session.waitFor(
      `function () { const r = document.querySelector('.msg-streaming .chat-prose'); return !!r && r.textContent.length > 3000; }`,
      { what: 'the flood to be drawn' },
    );
    const clickMs = await clickToPanel(page);
    assert.ok(clickMs < 1000, `the click took ${clickMs} ms`);
    await screenshotBoth(session, 'chat-flood', { settle: false });
    const t0 = Date.now();
    await page.click('.composer button', 'Остановить');
    await page.waitIdle();
    const stopMs = Date.now() - t0;
    assert.ok(stopMs < 1000, `Stop took ${stopMs} ms`);
    const id = (await page.invoke('list_chats')).value[0].id;
    const last = (await page.invoke('get_chat', { id })).value.messages.at(-1);
    assert.ok(!last.content.includes('Ответ обрезан'), 'stopped before the cap');
    assert.equal((await page.bubbles()).at(-1), last.content);
  });
});
