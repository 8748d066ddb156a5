// One window per data folder: a second launch of the program on the data
// folder of the open window (what opening a card from the file manager
// does) hands its card files and its --chat to that window over the
// session bus and exits; the window imports the card and opens the chat.
// A launch on another data folder runs its own window beside it.
//
// Run by scripts/test.d/e2e.sh (see shell.test.mjs for what it provides).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep } from './lib/webdriver.mjs';
import { makeCardPng } from './lib/png.mjs';
import { findWindow, screenshotWindow } from './lib/x11.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;
assert.ok(BINARY && OUT && process.env.VENNIC_DATA_DIR, 'run through scripts/test.d/e2e.sh');

const DATA = join(process.env.VENNIC_DATA_DIR, 'instance');
const OTHER = join(process.env.VENNIC_DATA_DIR, 'instance-other');
const FILES = join(OUT, 'instance-files');
mkdirSync(DATA, { recursive: true });
mkdirSync(FILES, { recursive: true });

const card = {
  spec: 'chara_card_v2',
  spec_version: '2.0',
  data: {
    name: 'Странница Ива',
    description: 'Ходит между мирами с фонарём.',
    personality: 'тихая',
    scenario: '',
    first_mes: 'Фонарь мигнул — значит, ты пришёл.',
    mes_example: '',
    creator_notes: '',
    system_prompt: '',
    post_history_instructions: '',
    alternate_greetings: [],
    tags: ['фэнтези'],
    creator: 'e2e',
    character_version: '1',
    extensions: {},
  },
};

/** Starts the program as a launcher would; answers the child and a promise of its exit code. */
function launch(args, { dataDir = DATA, cwd = FILES } = {}) {
  const child = spawn(BINARY, args, {
    cwd,
    env: { ...process.env, VENNIC_DATA_DIR: dataDir },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  return { child, exited };
}

async function exitsWithin(exited, ms) {
  return Promise.race([exited, sleep(ms).then(() => null)]);
}

/** Waits for a hand-over launch to end with status 0; one that stays (a second window) is ended. */
async function handsOver({ child, exited }) {
  const ended = await exitsWithin(exited, 15000);
  if (!ended) {
    child.kill('SIGTERM');
    await exitsWithin(exited, 5000);
  }
  assert.ok(ended, 'the second launch kept running with a window of its own');
  assert.equal(ended.code, 0, ended.stderr);
}

describe('one window per data folder', () => {
  let driver;
  let session;
  const exec = (fn, ...args) => session.exec(fn, ...args);
  const call = (cmd, args) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  const waitFor = async (fn, what, timeout = 15000) => {
    try {
      return await session.waitFor(fn, { what, timeout });
    } catch (e) {
      execFileSync('import', ['-window', 'root', join(OUT, `instance-failed-${what.replace(/[^\w]+/g, '-')}.png`)]);
      throw e;
    }
  };
  // What the X server shows of the window, as the other walks take theirs
  // (the driver's own screenshot waits forever on a page drawn without
  // compositing).
  const shoot = async (name) => screenshotWindow(await findWindow('Vennic'), join(OUT, `${name}.png`));

  before(async () => {
    writeFileSync(join(FILES, 'iva.png'), makeCardPng(card, { width: 300, height: 400, colour: () => [120, 150, 190] }));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-instance.log'), env: { VENNIC_DATA_DIR: DATA } });
    session = await driver.newSession(BINARY);
    await waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`, 'the page');
    // With a key stored the interface boots into the library, not onboarding.
    assert.deepEqual(await call('set_api_key', { key: 'sk-e2e-instance' }), { value: null });
    await exec(() => {
      location.reload();
      return true;
    });
    await sleep(500);
    await waitFor(`function () { return document.readyState === 'complete' && !!document.querySelector('.library-view'); }`, 'the library');
  });

  after(async () => {
    if (session) {
      // The keyring is shared by every test of the run.
      await call('delete_all_settings_and_key', {}).catch(() => {});
      await session.end();
    }
    if (driver) driver.stop();
    await sleep(500);
  });

  it('a second launch with a card file hands it to the open window and exits', async () => {
    // A relative path, as a file manager started in the card's folder gives it.
    await handsOver(launch(['iva.png']));
    await waitFor(
      `function () { return [...document.querySelectorAll('.character-tile-name')].some((e) => e.textContent === 'Странница Ива'); }`,
      'the handed card in the library',
    );
    const list = await call('list_characters', {});
    assert.deepEqual(list.value.map((c) => c.name), ['Странница Ива']);
    await waitFor(`function () { const i = document.querySelector('.character-tile-picture img'); return !!i && i.complete && i.naturalWidth > 0; }`, 'the tile picture');
    await sleep(800); // the tile's entrance animation
    await shoot('instance-card-handed-over');
  });

  it('--chat from a second launch opens that chat in the open window', async () => {
    const [character] = (await call('list_characters', {})).value;
    const created = await call('create_chat', { characterId: character.id });
    const chatId = created.value.chat.id;
    await handsOver(launch(['--chat', chatId]));
    await waitFor(
      `function () { const p = document.querySelector('.chat-pane'); return !!p && p.innerText.includes('Фонарь мигнул'); }`,
      'the routed chat',
    );
    // Nothing was imported twice and no second window appeared.
    assert.equal((await call('list_characters', {})).value.length, 1);
    await shoot('instance-chat-routed');
  });

  it('a launch on another data folder runs its own window', async () => {
    const other = launch([], { dataDir: OTHER });
    try {
      assert.equal(await exitsWithin(other.exited, 4000), null, 'the launch on another folder ended at once');
    } finally {
      other.child.kill('SIGTERM');
      await exitsWithin(other.exited, 5000);
    }
  });
});
