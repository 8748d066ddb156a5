// Large answers through the real window: a thousand realistic cards
// imported from the page in one call that outlives the web view's idle
// JavaScript context, then three full character lists. The window must
// survive, and every answer must reach the page whole, the lists by the
// road of large answers (parsed in the web process, handed to the page).
//
// Run by scripts/test.d/e2e.sh (DISPLAY, D-Bus session, VENNIC_E2E_BINARY,
// VENNIC_E2E_OUT). The cards come from bench/gen_cards.py into a private
// data folder, so the other suites never see this library.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Driver, sleep } from './lib/webdriver.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
const CARDS = 1000;

assert.ok(BINARY && OUT, 'run through scripts/test.d/e2e.sh');
mkdirSync(OUT, { recursive: true });

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;

describe('large answers', () => {
  let work;
  let driver;
  let session;
  let paths;
  let gate;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'vennic-large-'));
    const cards = join(work, 'cards');
    execFileSync('python3', [resolve('../bench/gen_cards.py'), cards, String(CARDS)], { stdio: 'ignore' });
    paths = readdirSync(cards)
      .filter((f) => f.endsWith('.png'))
      .sort()
      .map((f) => join(cards, f));
    assert.equal(paths.length, CARDS);
    // A named pipe as the last path holds the call open until the test
    // writes to it, so the answer comes long after the call was made
    // however fast the import itself is.
    gate = join(work, 'gate.png');
    execFileSync('mkfifo', [gate]);
    driver = await Driver.start({
      logFile: join(OUT, 'webdriver-large.log'),
      env: { VENNIC_DATA_DIR: join(work, 'data') },
    });
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
  });

  after(async () => {
    if (session) await session.end();
    if (driver) driver.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('survives a long import with a large answer followed by three lists', async () => {
    await session.exec((all) => {
      window.__large = { state: 'pending' };
      window.__VENNIC__.invoke('import_cards', { paths: all }).then(
        (outcomes) => (window.__large = { state: 'ok', outcomes }),
        (error) => (window.__large = { state: 'err', error }),
      );
      return true;
    }, [...paths, gate]);
    // Longer than the web view keeps an idle script context alive.
    await sleep(12000);
    writeFileSync(gate, 'not a picture');
    const imported = await session.waitFor(
      `function () {
        const r = window.__large;
        if (!r || r.state === 'pending') return null;
        if (r.state === 'err') return { error: r.error };
        const o = r.outcomes;
        return {
          count: o.length,
          added: o.filter((x) => x.character && !x.duplicate && x.error === null).length,
          firstFile: o[0].fileName,
          last: o[o.length - 1],
          thumbs: o.filter((x) => x.character && /^data:image\\/jpeg;base64,\\/9j\\//.test(x.character.avatar)).length,
        };
      }`,
      { timeout: 240000, what: 'the import' },
    );
    assert.equal(imported.error, undefined, imported.error);
    assert.equal(imported.count, CARDS + 1);
    assert.equal(imported.added, CARDS);
    assert.equal(imported.thumbs, CARDS);
    assert.equal(imported.firstFile, 'card_0000.png');
    assert.deepEqual(imported.last, { fileName: 'gate.png', character: null, duplicate: false, error: 'Это не PNG-файл' });

    // A name beyond ASCII (Cyrillic, a pair of surrogates, a quote, a
    // backslash, a line break) must cross the large road as it is stored.
    const NAME = 'Ёлка 🎄 "в\\кавычках"\nи «ёлочках»';
    const renamed = await session.execAsync(async (name) => {
      const list = await window.__VENNIC__.invoke('list_characters', {});
      await window.__VENNIC__.invoke('rename_character', { id: list[500].id, name });
      return list[500].id;
    }, NAME);
    for (let round = 1; round <= 3; round++) {
      const listed = await session.execAsync(async (id) => {
        // Large answers reach the page parsed by the web process: the page
        // parses no text of a megabyte or more.
        const parse = JSON.parse;
        let largeTexts = 0;
        JSON.parse = function (text, ...rest) {
          if (typeof text === 'string' && text.length >= 1 << 20) largeTexts++;
          return parse.call(this, text, ...rest);
        };
        try {
          const list = await window.__VENNIC__.invoke('list_characters', {});
          return {
            count: list.length,
            avatars: list.filter((c) => typeof c.avatar === 'string' && c.avatar.startsWith('data:image/jpeg;base64,')).length,
            greetings: list.every((c) => c.greetingCount === 4),
            keys: Object.keys(list[0]),
            renamed: list.find((c) => c.id === id).name,
            largeTexts,
          };
        } finally {
          JSON.parse = parse;
        }
      }, renamed.value);
      assert.deepEqual(
        listed.value,
        {
          count: CARDS,
          avatars: CARDS,
          greetings: true,
          keys: ['id', 'name', 'avatar', 'tags', 'specVersion', 'nsfw', 'translatedLangs', 'greetingCount', 'createdAt'],
          renamed: NAME,
          largeTexts: 0,
        },
        `list ${round}`,
      );
    }
    // Still alive and answering.
    assert.equal(typeof (await session.execAsync(() => window.__VENNIC__.shell('version', {}))).value, 'string');
  });

  it('sends the text when a piece of a large answer does not read, and the next one reads again', async () => {
    const listed = await session.execAsync(async () => {
      const parse = JSON.parse;
      const push = Array.prototype.push;
      let largeTexts = 0;
      let summaries = 0;
      JSON.parse = function (text, ...rest) {
        if (typeof text === 'string' && text.length >= 1 << 20) largeTexts++;
        return parse.call(this, text, ...rest);
      };
      // The web process appends each run's items with the page's push: one
      // that throws at the 500th character makes a piece in the middle of
      // the answer fail to read.
      Array.prototype.push = function (...items) {
        if (items[0] && typeof items[0] === 'object' && 'greetingCount' in items[0] && ++summaries === 500) {
          throw new Error('refused');
        }
        return push.apply(this, items);
      };
      const shape = (list) => ({
        count: list.length,
        ids: new Set(list.map((c) => c.id)).size,
        avatars: list.filter((c) => c.avatar).length,
      });
      try {
        const first = shape(await window.__VENNIC__.invoke('list_characters', {}));
        const fellBack = largeTexts;
        Array.prototype.push = push;
        const second = shape(await window.__VENNIC__.invoke('list_characters', {}));
        return { first, second, fellBack, thrown: summaries >= 500, largeTexts };
      } finally {
        JSON.parse = parse;
        Array.prototype.push = push;
      }
    });
    const whole = { count: CARDS, ids: CARDS, avatars: CARDS };
    assert.deepEqual(listed.value, { first: whole, second: whole, fellBack: 1, thrown: true, largeTexts: 1 });
  });
});
