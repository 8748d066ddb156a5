// The character library and the character page in the real window: three
// cards imported through the import button and the native open dialog,
// search, a favourite kept across a restart, editing, a translation with its
// progress against a fake model service, export through the save dialog
// (read back by the community card reader), a new picture through the crop
// dialog, duplicating and deleting; screenshots of the grid and the page in
// both themes.
//
// Run by scripts/test.d/e2e.sh (see shell.test.mjs for what it provides).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startModelService } from './lib/model_service.mjs';
import { Driver, sleep } from './lib/webdriver.mjs';
import { decodePng, makeCardPng, makePng, readCardChunks } from './lib/png.mjs';
import { xdotool } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const KEYFILE = process.env.VENNIC_E2E_KEYFILE;
assert.ok(BINARY && OUT && process.env.VENNIC_DATA_DIR && KEYFILE, 'run through scripts/test.d/e2e.sh');

const DATA = join(process.env.VENNIC_DATA_DIR, 'library');
const FILES = join(OUT, 'library-files');
const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const CARD_READER = join(ROOT, 'tests', 'card-interop', 'read_cards.cjs');
mkdirSync(DATA, { recursive: true });
mkdirSync(FILES, { recursive: true });

function visibleWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '.*').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** Waits for a window that was not there before (a native dialog) and activates it. */
async function newWindow(before, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const fresh = visibleWindows().filter((id) => !before.includes(id));
    if (fresh.length) {
      const id = fresh[fresh.length - 1];
      await sleep(400);
      xdotool('windowactivate', '--sync', id);
      return id;
    }
    await sleep(100);
  }
  throw new Error('no dialog appeared');
}

/** Answers a native file dialog with a path typed into its location field. */
async function chooseFile(before, path) {
  await newWindow(before);
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', '8', path);
  await sleep(400);
  xdotool('key', 'Return');
}

function setDesktopScheme(scheme) {
  writeFileSync(KEYFILE, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
}

/** The window as the X server shows it, once its picture has settled. */
async function screenshot(name) {
  const id = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n')[0];
  const file = join(OUT, `${name}.png`);
  // The X server gets the web view's frames with some delay: give it a
  // moment, then wait until two captures agree.
  await sleep(1200);
  let previous = '';
  for (let i = 0; i < 20; i++) {
    await sleep(400);
    execFileSync('import', ['-window', id, file]);
    const sum = execFileSync('sha1sum', [file], { encoding: 'utf8' }).split(' ')[0];
    if (sum === previous) return;
    previous = sum;
  }
}

// The model service: answers the key test, translates a title at once and,
// while held, keeps every batch until the test releases it, so the progress
// the page shows in between can be checked.
const TRANSLATE_BATCH = 'You are a professional translator';
async function startLibraryService() {
  const model = await startModelService({ models: ['test/chat', 'test/translate'] });
  const last = (request) => request.messages?.at(-1)?.content ?? '';
  model.service.onCompletionContaining('Translate this roleplay character card title', (r) => `${last(r)} (рус.)`);
  model.service.onCompletionContaining(TRANSLATE_BATCH, (r) =>
    last(r).replace(/<(\d+)>\n([\s\S]*?)\n<\/\1>/g, (_, n, text) => `<${n}>[ru] ${text}</${n}>`),
  );
  model.service.onCompletionContaining('Translate the following text', (r) => `[ru] ${last(r)}`);
  let held = null;
  return {
    ...model,
    holdBatches: () => (held = model.service.hold(TRANSLATE_BATCH)),
    releaseBatches: () => held?.release(),
  };
}

// Page helpers: the interface is driven the way a user's clicks and typing
// reach React (click events, input events through the native value setter).
const pageHelpers = `
  window.__lib = {
    find(selector, label) {
      return [...document.querySelectorAll(selector)].find((e) =>
        e.textContent.trim() === label || e.getAttribute('aria-label') === label || e.title === label) || null;
    },
    click(selector, label) {
      const el = this.find(selector, label);
      if (!el || el.disabled) return false;
      el.click();
      return true;
    },
    type(el, value) {
      const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    tiles() {
      return [...document.querySelectorAll('.character-tile-name')].map((e) => e.textContent);
    },
    text() {
      return document.body.innerText;
    },
  };
  return true;
`;

const cards = {
  mira: {
    spec: 'chara_card_v2',
    spec_version: '2.0',
    data: {
      name: 'Mira',
      description: 'A ranger of the northern woods.',
      personality: 'Calm and watchful.',
      scenario: 'Mira waits at the edge of the forest.',
      first_mes: 'The wind shifts. *Mira looks up.* Who goes there?',
      mes_example: '<START>\n{{user}}: Hello\n{{char}}: Quiet. Listen.',
      alternate_greetings: ['You again?', 'Lost, traveller?'],
      tags: ['Fantasy', 'Elf'],
      creator: 'e2e',
      character_version: '1.2',
      character_book: {
        entries: [
          { keys: ['forest'], content: 'The forest is old.', enabled: true, insertion_order: 0, name: 'Forest' },
          { keys: ['bow'], content: 'Her bow is ash wood.', enabled: true, insertion_order: 1, comment: 'Bow' },
        ],
      },
      extensions: {},
    },
  },
  kael: {
    spec: 'chara_card_v3',
    spec_version: '3.0',
    data: {
      name: 'Kael',
      nickname: 'K',
      description: 'A pilot of the outer rim.',
      personality: 'Reckless.',
      scenario: 'The hangar is on fire.',
      first_mes: 'Strap in.',
      tags: ['SciFi'],
      alternate_greetings: [],
      group_only_greetings: [],
      extensions: {},
    },
  },
  yolka: {
    name: 'Ёлка Снежная',
    description: 'Зимняя хранительница.',
    personality: 'Тихая.',
    scenario: 'Метель.',
    first_mes: 'Здравствуй, {{user}}.',
    mes_example: '',
  },
};

function gradient(from, to) {
  return (x, y) => from.map((c, i) => Math.round(c + ((to[i] - c) * (x + y)) / 700));
}

describe('character library', () => {
  let driver;
  let session;
  let model;
  const paths = {};
  const exec = (fn, ...args) => session.exec(fn, ...args);
  // A wait that fails leaves a picture of the whole screen behind.
  const waitFor = async (fn, what, timeout) => {
    try {
      return await session.waitFor(fn, { what, timeout });
    } catch (e) {
      execFileSync('import', ['-window', 'root', join(OUT, `library-failed-${what.replace(/[^\w]+/g, '-')}.png`)]);
      throw e;
    }
  };
  const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  const click = async (selector, label) => {
    await waitFor(`function () { return window.__lib.click(${JSON.stringify(selector)}, ${JSON.stringify(label)}); }`, `${label} to click`);
  };
  const waitText = (text, timeout) =>
    waitFor(`function () { return window.__lib.text().includes(${JSON.stringify(text)}); }`, `"${text}"`, timeout);
  const helpers = () => exec(`function () { ${pageHelpers} }`);
  // `name-light` and `name-dark`: the page follows the desktop's scheme.
  const screenshotBoth = async (name) => {
    await screenshot(`${name}-light`);
    setDesktopScheme('prefer-dark');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, 'the dark theme');
    await screenshot(`${name}-dark`);
    setDesktopScheme('default');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'light'; }`, 'the light theme');
  };
  // The same at the window's narrowest width, then back to its own size.
  const screenshotNarrow = async (name) => {
    const win = xdotool('search', '--onlyvisible', '--name', '^Vennic$').split('\n')[0];
    const [width, height] = xdotool('getwindowgeometry', '--shell', win).match(/WIDTH=(\d+)\nHEIGHT=(\d+)/).slice(1);
    xdotool('windowsize', '--sync', win, '980', height);
    await screenshotBoth(`${name}-narrow`);
    xdotool('windowsize', '--sync', win, width, height);
  };

  async function openApp() {
    session = await driver.newSession(BINARY);
    await waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`, 'the page');
    await helpers();
  }

  before(async () => {
    setDesktopScheme('default');
    model = await startLibraryService();
    paths.mira = join(FILES, 'mira.png');
    paths.kael = join(FILES, 'kael.png');
    paths.yolka = join(FILES, 'yolka.png');
    paths.photo = join(FILES, 'quadrants.png');
    writeFileSync(paths.mira, makeCardPng(cards.mira, { width: 300, height: 400, colour: gradient([70, 110, 90], [190, 220, 170]) }));
    writeFileSync(paths.kael, makeCardPng(cards.kael, { keyword: 'ccv3', width: 300, height: 400, colour: gradient([40, 50, 90], [120, 150, 230]) }));
    writeFileSync(paths.yolka, makeCardPng(cards.yolka, { width: 300, height: 400, colour: gradient([200, 210, 230], [250, 250, 255]) }));
    // A 3:4 picture in four flat quadrants: red, green / blue, yellow.
    writeFileSync(
      paths.photo,
      makePng(600, 800, (x, y) => (y < 400 ? (x < 300 ? [220, 30, 30] : [30, 200, 40]) : x < 300 ? [30, 40, 220] : [230, 220, 30])),
    );

    driver = await Driver.start({ logFile: join(OUT, 'webdriver-library.log'), env: { VENNIC_DATA_DIR: DATA } });
    await openApp();
    const base = model.base;
    const saved = await call('save_settings', {
      settings: { baseUrl: base, chatModel: 'test/chat', translationModel: 'test/translate', targetLang: 'ru', theme: 'system' },
    });
    assert.deepEqual(saved, { value: null });
    assert.deepEqual(await call('set_api_key', { key: 'sk-e2e-library' }), { value: null });
    // With a key stored the interface boots into the library, not onboarding.
    await exec(() => {
      location.reload();
      return true;
    });
    await sleep(500);
    await waitFor(`function () { return document.readyState === 'complete' && !!document.querySelector('.library-view'); }`, 'the library');
    await helpers();
  });

  after(async () => {
    setDesktopScheme('default');
    if (session) await session.end();
    // The program finishes writing its caches before the run's folders go.
    const open = () => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Vennic$') !== '';
      } catch {
        return false;
      }
    };
    for (let i = 0; i < 50 && open(); i++) await sleep(100);
    if (driver) driver.stop();
    await sleep(1000);
    model?.server.close();
  });

  it('imports three cards through the import button and the open dialog', async () => {
    await waitText('Импортируйте первого персонажа');
    await screenshotBoth('library-empty');
    for (const [file, name] of [
      [paths.mira, 'Mira'],
      [paths.kael, 'Kael'],
      [paths.yolka, 'Ёлка Снежная'],
    ]) {
      const before = visibleWindows();
      await click('.library-header button', 'Импорт');
      await chooseFile(before, file);
      // The import opens the character it brought in.
      await waitFor(
        `function () { const h = document.querySelector('.character-name'); return h && h.textContent === ${JSON.stringify(name)}; }`,
        `the page of ${name}`,
      );
      await click('.character-header button', 'Назад');
      await waitFor(`function () { return !!document.querySelector('.library-grid'); }`, 'the grid');
    }
    assert.deepEqual(await exec(() => window.__lib.tiles()), ['Ёлка Снежная', 'Kael', 'Mira']);
    const badges = await exec(() =>
      [...document.querySelectorAll('.character-tile')].map((t) => [...t.querySelectorAll('.badge')].map((b) => b.textContent)),
    );
    assert.deepEqual(badges, [['V1'], ['V3'], ['V2']]);
  });

  it('finds characters by name and by tag', async () => {
    const search = async (text) => {
      await exec((text) => {
        window.__lib.type(document.querySelector('.library-search input'), text);
        return true;
      }, text);
      await sleep(150);
      return exec(() => window.__lib.tiles());
    };
    assert.deepEqual(await search('MIR'), ['Mira']);
    assert.deepEqual(await search('scifi'), ['Kael']);
    assert.deepEqual(await search('снеж'), ['Ёлка Снежная']);
    assert.deepEqual(await search('nobody'), []);
    await waitText('Ничего не найдено');
    assert.deepEqual(await search(''), ['Ёлка Снежная', 'Kael', 'Mira']);
  });

  it('keeps a starred character first after a restart', async () => {
    await exec(() => {
      const tile = [...document.querySelectorAll('.character-tile')].find((t) => t.textContent.includes('Mira'));
      tile.querySelector('.character-tile-star').click();
      return true;
    });
    assert.deepEqual(await exec(() => window.__lib.tiles()), ['Mira', 'Ёлка Снежная', 'Kael']);
    await session.end();
    await sleep(500);
    await openApp();
    await waitFor(`function () { return !!document.querySelector('.library-grid .character-tile'); }`, 'the grid after the restart');
    assert.deepEqual(await exec(() => window.__lib.tiles()), ['Mira', 'Ёлка Снежная', 'Kael']);
    assert.equal(await exec(() => document.querySelector('.character-tile').classList.contains('is-favorite')), true);
  });

  it('screenshots of the grid in light and dark', async () => {
    await screenshot('library-grid-light');
    setDesktopScheme('prefer-dark');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, 'the dark theme');
    await screenshot('library-grid-dark');
    setDesktopScheme('default');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'light'; }`, 'the light theme');
    await screenshotNarrow('library-grid');
  });

  let miraId;

  it('opens a character and saves an edited scenario', async () => {
    await exec(() => {
      [...document.querySelectorAll('.character-tile-main')].find((t) => t.textContent.includes('Mira')).click();
      return true;
    });
    await waitText('Mira waits at the edge of the forest.');
    miraId = (await call('list_characters', {})).value.find((c) => c.name === 'Mira').id;
    await click('.character-header button', 'Редактировать');
    await waitText('Редактируется оригинал карточки.');
    await screenshotBoth('character-edit');
    await exec(() => {
      const section = [...document.querySelectorAll('.character-section')].find(
        (s) => s.querySelector('.character-section-title').textContent === 'Сценарий',
      );
      window.__lib.type(section.querySelector('textarea'), 'Mira guards the old bridge at dusk.');
      return true;
    });
    await click('.character-header button', 'Сохранить');
    await waitText('Сохранено');
    await waitText('Mira guards the old bridge at dusk.');
    const stored = await call('get_character', { id: miraId });
    assert.equal(stored.value.card.scenario, 'Mira guards the old bridge at dusk.');
    assert.equal(stored.value.card.firstMes, cards.mira.data.first_mes);
  });

  it('translates the card with a moving progress bar, then switches original and translation', async () => {
    model.holdBatches();
    await click('.character-translate button', 'Перевести на русский');
    await waitText('Перевод…');
    // The title comes back at once; the batches wait, so the bar stands
    // between its start and its end.
    const midway = await waitFor(
      `function () { const t = document.querySelector('.character-progress-text'); const m = t && t.textContent.match(/^(\\d+) \\/ (\\d+)$/); return m && Number(m[1]) > 0 ? [Number(m[1]), Number(m[2]), Number(document.querySelector('[role=progressbar]').getAttribute('aria-valuenow'))] : null; }`,
      'progress after the title',
    );
    assert.ok(midway[0] < midway[1], JSON.stringify(midway));
    assert.ok(midway[2] > 0 && midway[2] < 100, JSON.stringify(midway));
    await screenshotBoth('character-translating');
    model.releaseBatches();
    await waitText('Перевод готов', 30000);
    await waitText('Показан перевод на русский. Оригинал всегда сохранён.');
    await waitText('[ru] Mira guards the old bridge at dusk.');
    assert.equal(await exec(() => document.querySelector('.character-name').textContent), 'Mira (рус.)');
    await click('.character-translate .segmented button', 'Оригинал');
    await waitText('Mira guards the old bridge at dusk.');
    assert.equal(await exec(() => window.__lib.text().includes('[ru] Mira guards')), false);
    await click('.character-translate .segmented button', 'Русский');
    await waitText('[ru] Mira guards the old bridge at dusk.');
  });

  it('screenshots of the character page in light and dark', async () => {
    await exec(() => {
      document.querySelector('.character-body').scrollTop = 0;
      return true;
    });
    await screenshot('character-page-light');
    setDesktopScheme('prefer-dark');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'dark'; }`, 'the dark theme');
    await screenshot('character-page-dark');
    await exec(() => {
      if (document.querySelector('.character-more-toggle').getAttribute('aria-expanded') !== 'true') {
        window.__lib.click('.character-more-toggle', 'Дополнительно');
      }
      document.querySelector('.character-body').scrollTop = 100000;
      return true;
    });
    await screenshot('character-more-dark');
    setDesktopScheme('default');
    await waitFor(`function () { return document.documentElement.dataset.theme === 'light'; }`, 'the light theme');
    await exec(() => {
      document.querySelector('.character-body').scrollTop = 0;
      return true;
    });
    await screenshotNarrow('character-page');
  });

  it('exports the shown translation through the save dialog', async () => {
    const dest = join(FILES, 'exported-mira.png');
    const before = visibleWindows();
    await click('.character-header button', 'Экспорт');
    await newWindow(before);
    // The name field holds the proposed name; a full path replaces it.
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '8', dest);
    await sleep(400);
    xdotool('key', 'Return');
    await waitText('Карточка экспортирована');
    assert.ok(existsSync(dest));
    const bytes = readFileSync(dest);
    const chunks = readCardChunks(bytes);
    assert.deepEqual(chunks.map(([k]) => k), ['ccv3', 'chara']);
    let card = chunks[0][1];
    if (existsSync(join(ROOT, 'tests', 'card-interop', 'node_modules'))) {
      const read = JSON.parse(execFileSync('node', [CARD_READER, dest], { encoding: 'utf8' }).trim());
      assert.equal(read.error, undefined, read.error);
      card = read.card;
      assert.deepEqual(read.chunks.map(([k]) => k), ['ccv3', 'chara']);
    }
    assert.equal(card.spec, 'chara_card_v3');
    assert.equal(card.data.name, 'Mira (рус.)');
    assert.equal(card.data.scenario, '[ru] Mira guards the old bridge at dusk.');
    assert.equal(card.data.character_book.entries.length, 2);
    assert.equal(chunks[1][1].spec, 'chara_card_v2');
  });

  it('replaces the picture through the crop dialog', async () => {
    const before = visibleWindows();
    await click('.character-hero button', 'Заменить фото');
    await chooseFile(before, paths.photo);
    await waitFor(
      `function () { const b = window.__lib.find('.crop-footer button', 'Применить'); return b && !b.disabled; }`,
      'the crop dialog with its picture',
    );
    assert.equal(await exec(() => document.querySelector('.crop-zoom-value').textContent), '100%');
    await screenshotBoth('crop-dialog');
    await click('.crop-footer button', 'Применить');
    await waitText('Картинка обновлена');
    assert.equal(await exec(() => !!document.querySelector('.crop-window')), false);
    // The new card image: the whole 3:4 picture at 768x1024, quadrants kept.
    const image = decodePng(readFileSync(join(DATA, 'avatars', `${miraId}.png`)));
    assert.deepEqual([image.width, image.height], [768, 1024]);
    const expect = [
      [192, 256, [220, 30, 30]],
      [576, 256, [30, 200, 40]],
      [192, 768, [30, 40, 220]],
      [576, 768, [230, 220, 30]],
    ];
    for (const [x, y, colour] of expect) {
      const got = image.pixel(x, y);
      assert.ok(got.every((c, i) => Math.abs(c - colour[i]) < 24), `pixel ${x},${y}: ${got} vs ${colour}`);
    }
    // The card inside the new image is still Mira's.
    assert.equal(readCardChunks(readFileSync(join(DATA, 'avatars', `${miraId}.png`)))[0][1].data.name, 'Mira');
    await waitFor(`function () { const i = document.querySelector('.character-picture img'); return i && i.complete && i.naturalWidth > 0; }`, 'the new picture');
  });

  it('duplicates the character and opens the copy, then deletes the copy after confirming', async () => {
    await click('.character-header button', 'Дублировать персонажа');
    await waitText('Копия персонажа создана');
    const copy = (await call('list_characters', {})).value.find((c) => c.id !== miraId && c.name.startsWith('Mira'));
    assert.ok(copy, 'a copy in the list');
    const copyDetail = await call('get_character', { id: copy.id });
    assert.equal(copyDetail.value.card.name, 'Mira (копия)');
    await waitFor(`function () { return document.querySelectorAll('.character-view').length === 1; }`, 'the copy page');
    const before = visibleWindows();
    await click('.character-header button', 'Удалить персонажа');
    await newWindow(before);
    // Focus starts on the safe button; the next one confirms.
    xdotool('key', 'Tab');
    xdotool('key', 'space');
    await waitText('Персонаж удалён');
    await waitFor(`function () { return !!document.querySelector('.library-grid'); }`, 'the library');
    const left = (await call('list_characters', {})).value.map((c) => c.id);
    assert.equal(left.length, 3);
    assert.ok(left.includes(miraId) && !left.includes(copy.id));
    assert.deepEqual(await exec(() => window.__lib.tiles()), ['Mira (рус.)', 'Ёлка Снежная', 'Kael']);
  });

  it('opens a card whose first message nests ten thousand list items and answers a click within a second', async () => {
    const deep = '- '.repeat(10000) + 'x';
    const file = join(FILES, 'deep.png');
    const card = { spec: 'chara_card_v2', spec_version: '2.0', data: { ...cards.mira.data, name: 'Глубина', first_mes: deep, character_book: undefined } };
    writeFileSync(file, makeCardPng(card, { width: 300, height: 400, colour: gradient([90, 60, 110], [200, 170, 230]) }));
    const before = visibleWindows();
    await click('.library-header button', 'Импорт');
    await chooseFile(before, file);
    // The import opens the page; the greeting is drawn as its plain text.
    await waitFor(
      `function () { const p = document.querySelector('.character-view .md-plain'); return !!p && p.textContent === ${JSON.stringify(deep)}; }`,
      'the deep greeting as text',
    );
    const started = Date.now();
    await click('.character-more-toggle', 'Дополнительно');
    await waitFor(`function () { return document.querySelector('.character-more-toggle').getAttribute('aria-expanded') === 'true'; }`, 'the section to open');
    const answered = Date.now() - started;
    assert.ok(answered < 1000, `the click was answered after ${answered} ms`);
    await click('.character-more-toggle', 'Дополнительно');
    await screenshotBoth('character-deep-greeting');
    await click('.character-header button', 'Назад');
    await waitFor(`function () { return !!document.querySelector('.library-grid'); }`, 'the grid');
  });
});
