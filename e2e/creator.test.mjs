// The creator screens in the real window against a loopback fake of the
// model service: quick creation from a photo file (crop, automatic analysis,
// brief, the waiting screen, cancel, create again, refine, save), the
// four-step wizard closed at step 3 and resumed from its stored draft after a
// restart of the program, and the AI edit of the generated character from
// its page; screenshots of every creator screen in both themes.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring, VENNIC_E2E_BINARY, VENNIC_E2E_OUT,
// VENNIC_E2E_KEYFILE). The program gets a data folder of its own.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startModelService } from './lib/model_service.mjs';
import { makePng } from './lib/png.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { answerNative, xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const KEYFILE = process.env.VENNIC_E2E_KEYFILE;
assert.ok(BINARY && OUT && KEYFILE, 'run through scripts/test.d/e2e.sh');

const W3C_ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const DRAFT_KEY = 'vennic:creator-draft:v1';

// ---- What the fake model answers, by a phrase of each creator prompt.

const ANALYSIS = { appearance: 'Рыжие волосы до плеч, веснушки, светлые глаза.', clothing: 'Зелёный вязаный свитер.', age: 27 };

const QUICK_DRAFT = {
  name: 'Ника',
  age: 26,
  gender: 'female',
  description: 'Ника — соседка по лестничной клетке, художница-иллюстратор.',
  personality: 'Насмешливая, прямая, тайком сентиментальная.',
  scenario: 'Вечер, в подъезде погас свет, и Ника стучит в вашу дверь.',
  openings: [
    { title: 'Свет погас', text: '*Ника стучит в дверь.* — «У тебя есть свечи?»' },
    { title: 'Соль', text: '*Ника держит пустую банку.* — «Соли не найдётся?»' },
    { title: 'Посылка', text: '*Ника с коробкой в руках.* — «Это, кажется, тебе.»' },
  ],
  tags: ['соседка', 'художница', 'романтика'],
};
const REFINED_DESCRIPTION = 'Ника — соседка-художница, которая прячет от всех свой старый дневник.';

const RELATIONS = { her: 'соседка', user: 'сосед', marital: 'не замужем' };
const SITUATIONS = [
  'Пришла попросить помочь донести книги до библиотеки.',
  'Застряла с вами в лифте по дороге на работу.',
  'Ищет потерянного кота и стучит во все двери.',
  'Вернулась из отпуска и перепутала квартиры.',
];
const PERSONALITIES = ['Тихая', 'Колкая', 'Мечтательная', 'Строгая'].map((title) => ({
  title,
  personality: `${title} и наблюдательная, говорит мало, но точно.`,
  behavior: 'Поправляет очки, когда волнуется.',
  style: 'Рыжие волосы, свитер крупной вязки.',
  work: 'Библиотекарь в городской библиотеке.',
  legend: 'Пишет романы под чужим именем.',
  intimate: '',
}));
const FINAL = {
  description: 'Мира, 27 лет, библиотекарь с рыжими волосами и тихим голосом.',
  personality: 'Колкая и наблюдательная; прячет нежность за иронией.',
  scenario: 'Поздний вечер в читальном зале, библиотека вот-вот закроется.',
  openings: ['Закрытие', 'Просьба', 'Признание', 'Тишина'].map((title, i) => ({
    title,
    text: `*Мира откладывает книгу.* — «Этап ${i + 1}: ${title.toLowerCase()}.»`,
  })),
  tags: ['библиотекарь', 'соседка', 'романтика'],
};
const EDITED_DESCRIPTION = 'Мира, 27 лет, библиотекарь; по ночам выступает в подпольном поэтическом клубе.';

function creatorModelService() {
  return startModelService({
    onCompletion: () => 'pong',
  }).then((model) => {
    const { service } = model;
    service.onCompletionContaining('Analyze the person', JSON.stringify(ANALYSIS));
    service.onCompletionContaining('Create a complete roleplay character card', JSON.stringify(QUICK_DRAFT));
    service.onCompletionContaining(
      'Update the current character draft',
      JSON.stringify({ ...QUICK_DRAFT, description: REFINED_DESCRIPTION }),
    );
    service.onCompletionContaining('Suggest one coherent relationship setup', JSON.stringify(RELATIONS));
    service.onCompletionContaining('Create exactly 4 different situations', JSON.stringify({ situations: SITUATIONS }));
    service.onCompletionContaining('Create exactly 4 distinct personality variants', JSON.stringify({ options: PERSONALITIES }));
    service.onCompletionContaining('Create the final character card', JSON.stringify(FINAL));
    // The AI edit answers the whole draft it was sent with a new description.
    service.onCompletionContaining('Update the current roleplay character draft', (request) => {
      const prompt = request.messages.at(-1).content;
      const json = prompt.slice(prompt.indexOf('Current draft JSON:\n') + 20, prompt.indexOf('\n\nRequested correction:'));
      return JSON.stringify({ ...JSON.parse(json), description: EDITED_DESCRIPTION });
    });
    return model;
  });
}

// A 3:4 picture: a soft background with a round head and shoulders.
function portrait() {
  return makePng(480, 640, (x, y) => {
    const head = (x - 240) ** 2 + (y - 250) ** 2 < 95 ** 2;
    const body = y > 380 && Math.abs(x - 240) < 60 + (y - 380) * 0.8;
    if (head) return [236, 196, 170];
    if (body) return [70, 130, 90];
    const t = y / 640;
    return [Math.round(120 + 80 * t), Math.round(150 + 40 * t), Math.round(210 - 30 * t)];
  });
}

function setDesktopScheme(scheme) {
  writeFileSync(KEYFILE, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
}

class Page {
  constructor(session) {
    this.s = session;
    this.mark = 0;
  }

  invoke(cmd, args = {}) {
    return this.s.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  }

  /** Waits, leaving a picture of the screen behind when the wait fails. */
  async waitFor(fn, what, timeout = 15000) {
    try {
      return await this.s.waitFor(fn, { what, timeout });
    } catch (e) {
      execFileSync('import', ['-window', 'root', join(OUT, `creator-failed-${what.replace(/[^\p{L}\w]+/gu, '-')}.png`)]);
      throw e;
    }
  }

  /** The first enabled element matching `css` whose text, title or label matches `text` (a regex source). */
  async element(css, text = null) {
    const tag = `e${++this.mark}`;
    await this.waitFor(
      `function () {
        const re = ${text === null ? 'null' : `new RegExp(${JSON.stringify(text)}, 'm')`};
        for (const el of document.querySelectorAll(${JSON.stringify(css)})) {
          const label = [el.textContent.trim(), el.getAttribute('title'), el.getAttribute('aria-label')].filter(Boolean).join('\\n');
          if (re && !re.test(label)) continue;
          if (el.disabled) continue;
          el.setAttribute('data-e2e', ${JSON.stringify(tag)});
          return true;
        }
        return false;
      }`,
      `${css} ${text ?? ''}`,
    );
    const found = await this.s.req('POST', '/element', { using: 'css selector', value: `[data-e2e="${tag}"]` });
    return found[W3C_ELEMENT];
  }

  /** A real pointer click through the driver. */
  async click(css, text = null) {
    const id = await this.element(css, text);
    await this.s.req('POST', `/element/${id}/click`, {});
  }

  /** Chooses a file in a file field the way the driver uploads one. */
  async upload(css, path) {
    const id = await this.element(css);
    await this.s.req('POST', `/element/${id}/value`, { text: path });
  }

  /** Replaces a field's text the way the page sees typing (one input event). */
  async setValue(css, value) {
    await this.element(css);
    return this.s.exec(
      (css, value) => {
        const el = document.querySelector(css);
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      },
      css,
      value,
    );
  }

  value(css) {
    return this.s.exec((css) => document.querySelector(css)?.value ?? null, css);
  }

  waitText(css, text, timeout) {
    return this.waitFor(
      `function () { return Array.from(document.querySelectorAll(${JSON.stringify(css)})).some((e) => e.textContent.includes(${JSON.stringify(text)})); }`,
      `${css} with ${text}`,
      timeout,
    );
  }

  waitGone(css) {
    return this.waitFor(`function () { return !document.querySelector(${JSON.stringify(css)}); }`, `no ${css}`);
  }

  waitValue(css, value) {
    return this.waitFor(
      `function () { const e = document.querySelector(${JSON.stringify(css)}); return !!e && e.value === ${JSON.stringify(value)}; }`,
      `${css} = ${value}`,
    );
  }

  storedDraft() {
    return this.s.exec((key) => localStorage.getItem(key), DRAFT_KEY);
  }

  /** Polls until the stored draft `d` (parsed, or null) satisfies `test`, a JavaScript expression. */
  waitStoredDraft(test, what) {
    return this.waitFor(
      `function () { const t = localStorage.getItem(${JSON.stringify(DRAFT_KEY)}); const d = t === null ? null : JSON.parse(t); return ${test}; }`,
      what,
    );
  }

  /** Crops the chosen photo as it stands and waits for the creator window again. */
  async cropAsItStands() {
    await this.click('.crop-footer button', '^Применить$');
    await this.waitGone('.crop-window');
  }
}

/**
 * Saves what the X server shows of window `id`, once its picture has settled
 * (`moving`: the screen animates, the first drawn picture is kept).
 */
async function capture(id, file, moving = false) {
  // The X server gets the web view's frames with some delay.
  await sleep(700);
  let previous = '';
  for (let i = 0; i < 20; i++) {
    execFileSync('import', ['-window', id, file]);
    const sum = execFileSync('sha1sum', [file], { encoding: 'utf8' }).split(' ')[0];
    // A window of one flat colour is one the view has not drawn into yet.
    const drawn = execFileSync('convert', [file, '-format', '%k', 'info:'], { encoding: 'utf8' }).trim() !== '1';
    if (drawn && (moving || sum === previous)) return;
    previous = drawn ? sum : '';
    await sleep(300);
  }
}

/** The visible program windows. */
function programWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** Presses the confirming button of the native question box titled `title`. */
const confirmNative = (title) => answerNative(title, true);

describe('the creator screens', () => {
  let driver;
  let session;
  let page;
  let model;
  let data;
  let windowId = null;
  const photo = join(OUT, 'creator-photo.png');

  async function scheme(name, theme) {
    setDesktopScheme(name);
    await page.waitFor(`function () { return document.documentElement.dataset.theme === '${theme}'; }`, `the ${theme} theme`);
  }

  /**
   * Screenshots of what the window shows now, light and then dark. Under
   * Xvfb the X server can keep showing an older frame of the view until GTK
   * redraws the window; a change of the desktop scheme redraws it, so each
   * picture follows one.
   */
  async function shots(name, moving = false) {
    await scheme('prefer-dark', 'dark');
    await scheme('default', 'light');
    await capture(windowId, join(OUT, `${name}-light.png`), moving);
    await scheme('prefer-dark', 'dark');
    await capture(windowId, join(OUT, `${name}-dark.png`), moving);
    await scheme('default', 'light');
  }

  /** Scrolls the creator window's body to its end (the lower half of a long screen). */
  function scrollToEnd() {
    return session.exec(() => {
      const body = document.querySelector('.creator-body');
      body.scrollTop = body.scrollHeight;
      return true;
    });
  }

  async function openApp() {
    session = await driver.newSession(BINARY);
    page = new Page(session);
    await page.waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`, 'the page');
    for (let i = 0; i < 100 && windowId === null; i++) {
      const open = programWindows();
      if (open.length === 1) windowId = open[0];
      else await sleep(100);
    }
    assert.ok(windowId, 'one program window');
  }

  /** Ends the program, waits until its window is gone and starts it again. */
  async function restartApp() {
    await session.end();
    for (let i = 0; i < 150 && programWindows().length > 0; i++) await sleep(100);
    assert.deepEqual(programWindows(), [], 'the program closed its window');
    windowId = null;
    await openApp();
    await page.waitFor(`function () { return !!document.querySelector('.library-view'); }`, 'the library after the restart');
  }

  before(async () => {
    setDesktopScheme('default');
    writeFileSync(photo, portrait());
    model = await creatorModelService();
    data = mkdtempSync(join(tmpdir(), 'vennic-creator-'));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-creator.log'), env: { VENNIC_DATA_DIR: data } });
    await openApp();
    const saved = await page.invoke('save_settings', {
      settings: { baseUrl: model.base, chatModel: 'test/model', translationModel: 'test/model', targetLang: 'ru', theme: 'system' },
    });
    assert.deepEqual(saved, { value: null });
    assert.deepEqual(await page.invoke('set_api_key', { key: 'sk-e2e-creator' }), { value: null });
    // With a key stored the interface boots into the library.
    await restartApp();
  });

  after(async () => {
    setDesktopScheme('default');
    if (session) await session.end();
    if (driver) driver.stop();
    model?.server.close();
    await sleep(500);
    if (data) rmSync(data, { recursive: true, force: true });
  });

  let nikaId;

  it('creates a character quickly from a photo and a brief, with one cancel and one refinement', async () => {
    await page.click('.library-empty button', 'Создать с ИИ');
    await page.waitText('.creator-title', 'Быстрое создание');
    await shots('creator-quick-empty');

    await page.upload('.creator-window input[type=file]', photo);
    await page.waitFor(
      `function () { const b = [...document.querySelectorAll('.crop-footer button')].find((e) => e.textContent.trim() === 'Применить'); return b && !b.disabled; }`,
      'the crop dialog with the photo',
    );
    await page.cropAsItStands();
    // The analysis starts by itself after the crop.
    await page.waitText('.creator-details summary', 'Что ИИ увидел на фото');
    assert.equal(model.service.requests.filter((r) => JSON.stringify(r).includes('Analyze the person')).length, 1);
    await page.click('.creator-details summary');
    await page.waitValue('#quick-appearance', ANALYSIS.appearance);
    assert.equal(await page.value('#quick-analysis-age'), '27');
    await page.setValue('#quick-brief', 'Соседка-художница, 26 лет, насмешливая. Начать с того, что погас свет.');
    await shots('creator-quick-brief');

    // The first try waits on the model: the waiting screen covers the window; cancel it.
    const held = model.service.hold('Create a complete roleplay character card');
    await page.click('.creator-footer button', 'Создать карточку');
    await page.waitFor(`function () { return !!document.querySelector('.creator-loading .creator-loading-phrase'); }`, 'the waiting screen');
    await held.arrived;
    // Blur or none (no graphics processor here), the phrase and the button lie on an opaque panel.
    assert.equal(
      await session.exec(() => getComputedStyle(document.querySelector('.creator-loading-panel')).backgroundColor),
      await session.exec(() => getComputedStyle(document.querySelector('.creator-window')).backgroundColor),
    );
    await shots('creator-waiting', true);
    await page.click('.creator-loading button', 'Отменить');
    await page.waitGone('.creator-loading');
    assert.equal(await session.exec(() => !!document.querySelector('[data-testid="quick-draft"]')), false);
    assert.equal(await session.exec(() => !!document.querySelector('.creator-window .form-error')), false);
    held.release();

    await page.click('.creator-footer button', 'Создать карточку');
    await page.waitValue('#quick-name', 'Ника');
    assert.equal(await page.value('#quick-description'), QUICK_DRAFT.description);
    const tabs = await session.exec(() => [...document.querySelectorAll('.creator-tab')].map((t) => t.textContent));
    assert.deepEqual(tabs, ['1Свет погас', '2Соль', '3Посылка']);
    await page.click('.creator-tab', 'Соль');
    await page.waitValue('#creator-opening-text', QUICK_DRAFT.openings[1].text);
    await shots('creator-quick-draft');
    await scrollToEnd();
    await shots('creator-quick-draft-end');

    await page.setValue('#quick-instruction', 'Добавь ей тайну: старый дневник.');
    await page.click('.creator-refine button', 'Уточнить');
    await page.waitValue('#quick-description', REFINED_DESCRIPTION);
    const refine = model.service.requests.findLast((r) => JSON.stringify(r).includes('Update the current character draft'));
    assert.match(refine.messages.at(-1).content, /Requested correction:\nДобавь ей тайну: старый дневник\./);

    await page.click('.creator-footer button', '^Сохранить$');
    await page.waitText('.character-name', 'Ника');
    const list = (await page.invoke('list_characters')).value;
    assert.deepEqual(
      list.map((c) => c.name),
      ['Ника'],
    );
    nikaId = list[0].id;
    const detail = (await page.invoke('get_character', { id: nikaId })).value;
    assert.match(detail.card.description, /старый дневник/);
    assert.equal(detail.card.firstMes, QUICK_DRAFT.openings[0].text);
    assert.deepEqual(detail.card.alternateGreetings, QUICK_DRAFT.openings.slice(1).map((o) => o.text));
  });

  let miraId;

  it('walks the wizard to step 3, closes it, resumes after a restart and saves', async () => {
    await page.click('.character-header button', 'Назад');
    await page.click('.library-header button', '^Создать$');
    await page.waitText('.creator-title', 'Создать персонажа');
    await shots('creator-wizard-empty');
    await page.upload('.creator-window input[type=file]', photo);
    await page.cropAsItStands();
    await page.waitText('.creator-analysis', ANALYSIS.clothing);
    await page.setValue('#wizard-name', 'Мира');
    await page.setValue('#wizard-brief', 'Тихая библиотекарша, которая пишет жестокие романы.');
    await shots('creator-wizard-1');
    await page.click('.creator-footer button', 'Далее');

    await page.waitText('.creator-intro h2', 'Связи и завязка');
    await page.click('.creator-section button', 'Предложить');
    await page.waitValue('#wizard-her', RELATIONS.her);
    assert.equal(await page.value('#wizard-marital'), RELATIONS.marital);
    await page.click('.creator-section button', 'Сгенерировать 4');
    await page.waitText('.creator-chip.selected', SITUATIONS[0]);
    await page.click('.creator-chip', 'Застряла с вами в лифте');
    await shots('creator-wizard-2');
    const relations = model.service.requests.findLast((r) => JSON.stringify(r).includes('Suggest one coherent relationship'));
    assert.match(relations.messages.at(-1).content, /Name: Мира\nAge: 27\n/);
    await page.click('.creator-footer button', 'Далее');

    await page.waitText('.creator-intro h2', 'Характер');
    await page.click('.creator-section button', 'Сгенерировать 4');
    await page.waitText('.creator-variant', 'Мечтательная');
    await page.click('.creator-variant', 'Колкая');
    await page.waitFor(`function () { return document.querySelector('#wizard-variant-title')?.value === 'Колкая'; }`, 'the chosen variant');
    await shots('creator-wizard-3');
    await scrollToEnd();
    await shots('creator-wizard-3-end');
    // Closing keeps the draft (written a quarter second after the last change).
    await page.waitStoredDraft('d && d.step === 3 && d.selectedPersonality === 1', 'the draft of step 3 stored');
    await page.click('.creator-header button', '^Закрыть$');
    await confirmNative('Закрыть создание');
    await page.waitGone('.creator-window');
    const stored = JSON.parse(await page.storedDraft());
    assert.equal(stored.step, 3);
    assert.equal(stored.selectedPersonality, 1);
    assert.ok(stored.image.startsWith('data:image/'), 'the photo is in the draft');

    await restartApp();
    await page.click('.library-header button', '^Создать$');
    await page.waitText('.creator-progress-item.active', 'Характер');
    assert.equal(await page.value('#wizard-variant-title'), 'Колкая');
    await page.click('.creator-footer button', 'Далее');

    await page.click('.creator-placeholder button', 'Сгенерировать 4 начала');
    await page.waitFor(`function () { return document.querySelectorAll('.creator-tab').length === 4; }`, 'four openings');
    assert.equal(await page.value('#wizard-description'), FINAL.description);
    const final = model.service.requests.findLast((r) => JSON.stringify(r).includes('Create the final character card'));
    const prompt = final.messages.at(-1).content;
    assert.match(prompt, /Situation: Застряла с вами в лифте/);
    assert.match(prompt, /Selected personality title: Колкая/);
    await shots('creator-wizard-4');
    await scrollToEnd();
    await shots('creator-wizard-4-end');

    await page.click('.creator-footer button', 'Сохранить персонажа');
    await page.waitText('.character-name', 'Мира');
    miraId = (await page.invoke('list_characters')).value.find((c) => c.name === 'Мира').id;
    const detail = (await page.invoke('get_character', { id: miraId })).value;
    assert.equal(detail.card.firstMes, FINAL.openings[0].text);
    assert.equal(detail.card.alternateGreetings.length, 3);
    // The saved character's draft is gone (and still gone at the end of the next walk).
    await page.waitStoredDraft('d === null', 'the draft removed');
  });

  it("reworks the generated character with the AI edit from its page", async () => {
    await page.click('.character-header button', 'Изменить персонажа с ИИ');
    await page.waitText('.creator-title', 'Изменить с ИИ');
    await page.waitFor(`function () { return !!document.querySelector('#aiedit-description'); }`, 'the loaded card');
    assert.equal(await page.value('#aiedit-name'), 'Мира');
    await page.setValue('#aiedit-instruction', 'Пусть по ночам читает стихи в клубе.');
    await shots('creator-aiedit');
    await scrollToEnd();
    await shots('creator-aiedit-end');

    const held = model.service.hold('Update the current roleplay character draft');
    await page.click('.creator-refine button', 'Уточнить');
    await held.arrived;
    await page.waitFor(`function () { return !!document.querySelector('.creator-loading'); }`, 'the waiting screen');
    held.release();
    await page.waitValue('#aiedit-description', EDITED_DESCRIPTION);
    assert.equal(await page.value('#aiedit-instruction'), '');

    await page.click('.creator-footer button', 'Сохранить изменения');
    await page.waitGone('.creator-window');
    await page.waitText('.toast, [role="status"]', 'Карточка изменена');
    await page.click('.character-more-toggle', 'Дополнительно');
    await page.waitText('.character-view', 'по ночам выступает в подпольном поэтическом клубе');
    const detail = (await page.invoke('get_character', { id: miraId })).value;
    assert.match(detail.card.description, /подпольном поэтическом клубе/);
    assert.equal(detail.card.firstMes, FINAL.openings[0].text);
    assert.equal(await page.storedDraft(), null, 'the saved wizard draft stays gone');
  });
});
