// Start to the frame painted, in the real window: a library of 1,000
// characters and 500 chats, the program launched through WebKitWebDriver,
// the clock stopped at the first frame painted after the sidebar shows both
// counts (so the first load of list_characters and list_chats is inside).
// Prints each run, the median and the byte sizes of the two answers.
//
//   bash bench/frame_bench.sh [BUILD_DIR]     (sets up Xvfb, D-Bus, keyring)
//
// The library: 50 realistic generated cards imported through the app, then
// copied in the database up to 1,000 rows (each with translations), and one
// chat copied up to 500 chats with a few messages each.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, sleep } from '../e2e/lib/webdriver.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const BUILD = process.argv[2] ?? join(HERE, '..', 'build');
const BINARY = join(BUILD, 'vennic');
const CARDS = process.env.VENNIC_BENCH_CARDS ?? join(BUILD, 'bench-cards');
const RUNS = Number(process.env.VENNIC_BENCH_RUNS ?? 7);
const CHARACTERS = 1000;
const CHATS = 500;
const DISTINCT = 50;

assert.ok(existsSync(BINARY), `no program at ${BINARY}`);

function cards() {
  mkdirSync(CARDS, { recursive: true });
  const list = () => readdirSync(CARDS).filter((f) => f.endsWith('.png')).sort();
  if (list().length < DISTINCT) execFileSync('python3', [join(HERE, 'gen_cards.py'), CARDS, String(DISTINCT)]);
  return list()
    .slice(0, DISTINCT)
    .map((f) => join(CARDS, f));
}

const call = async (session, cmd, args = {}) => {
  const r = await session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  assert.ok(!('rejected' in r), `${cmd}: ${r.rejected}`);
  return r.value;
};

// Copies rows in the database: the app is closed meanwhile.
const GROW = String.raw`
import sqlite3, sys, uuid, datetime
db, characters, chats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
c = sqlite3.connect(db)
now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
cols = [r[1] for r in c.execute("PRAGMA table_info(characters)")]
rows = c.execute("SELECT * FROM characters").fetchall()
tcols = [r[1] for r in c.execute("PRAGMA table_info(translations)")]
n = len(rows)
i = 0
while n < characters:
    row = dict(zip(cols, rows[i % len(rows)]))
    new = str(uuid.uuid4())
    row.update(id=new, name="Copy %d %s" % (n, row["name"]), hash=new, created_at=now)
    c.execute("INSERT INTO characters (%s) VALUES (%s)" % (",".join(cols), ",".join("?" * len(cols))), [row[k] for k in cols])
    for lang in ("en", "de"):
        for field in ("name", "description", "first_mes"):
            t = dict((k, None) for k in tcols)
            t.update(character_id=new, lang=lang, field_path=field, text="translated text", model="m", updated_at=now)
            c.execute("INSERT INTO translations (%s) VALUES (%s)" % (",".join(tcols), ",".join("?" * len(tcols))), [t[k] for k in tcols])
    n += 1
    i += 1
ccols = [r[1] for r in c.execute("PRAGMA table_info(chats)")]
chat = dict(zip(ccols, c.execute("SELECT * FROM chats").fetchone()))
ids = [r[0] for r in c.execute("SELECT id FROM characters")]
for k in range(1, chats):
    row = dict(chat)
    row.update(id=str(uuid.uuid4()), character_id=ids[k % len(ids)], title="Чат %d" % k, updated_at=now, created_at=now)
    c.execute("INSERT INTO chats (%s) VALUES (%s)" % (",".join(ccols), ",".join("?" * len(ccols))), [row[x] for x in ccols])
    for m in range(4):
        c.execute("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?, ?, ?, ?, ?)",
                  (str(uuid.uuid4()), row["id"], "assistant" if m % 2 else "user",
                   "*улыбается* Сообщение номер %d о погоде и дороге." % m, now))
c.commit()
`;

async function prepare(driver, data) {
  const session = await driver.newSession(BINARY);
  await session.waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`);
  const settings = await call(session, 'get_settings');
  await call(session, 'save_settings', { settings: { ...settings, chatModel: 'bench/model', theme: 'light' } });
  await call(session, 'set_api_key', { key: 'sk-bench' });
  const outcomes = await call(session, 'import_cards', { paths: cards() });
  const first = outcomes.find((o) => o.character).character;
  await call(session, 'create_chat', { characterId: first.id, greetingIndex: 0 });
  await session.end();
  await sleep(500);
  execFileSync('python3', ['-c', GROW, join(data, 'vennic.sqlite3'), String(CHARACTERS), String(CHATS)]);
}

const framePainted = `
  const done = arguments[arguments.length - 1];
  const ready = () => {
    const counts = [...document.querySelectorAll('.nav-count')].map((n) => n.textContent);
    return counts[0] === '${CHARACTERS}' && counts[1] === '${CHATS}';
  };
  const paint = () => requestAnimationFrame(() => requestAnimationFrame(() => done([performance.timeOrigin + performance.now(), performance.now()])));
  if (ready()) paint();
  else new MutationObserver((_, obs) => { if (ready()) { obs.disconnect(); paint(); } })
    .observe(document, { subtree: true, childList: true, characterData: true });`;

async function main() {
  const data = mkdtempSync(join(tmpdir(), 'vennic-frame-bench-'));
  const driver = await Driver.start({ env: { VENNIC_DATA_DIR: data } });
  try {
    await prepare(driver, data);
    const times = [];
    const pageTimes = [];
    let sizes = null;
    for (let run = 0; run < RUNS; run++) {
      const launched = Date.now();
      const session = await driver.newSession(BINARY);
      const [painted, inPage] = await session.req('POST', '/execute/async', { script: framePainted, args: [] });
      times.push(painted - launched);
      pageTimes.push(inPage);
      if (!sizes) {
        const bytes = (cmd) =>
          session.execAsync(async (c) => new TextEncoder().encode(JSON.stringify(await window.__VENNIC__.invoke(c, {}))).length, cmd);
        sizes = { list_characters: (await bytes('list_characters')).value, list_chats: (await bytes('list_chats')).value };
      }
      await session.end();
      console.log(`run ${run + 1}: ${(painted - launched).toFixed(0)} ms (${inPage.toFixed(0)} ms of it after the page's start)`);
      await sleep(500);
    }
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    console.log(
      `start to frame painted (${CHARACTERS} characters, ${CHATS} chats): median ${median(times).toFixed(0)} ms over ${RUNS} runs` +
        ` (of it after the page's start: ${median(pageTimes).toFixed(0)} ms)`,
    );
    console.log(`answer sizes: list_characters ${sizes.list_characters} bytes, list_chats ${sizes.list_chats} bytes`);
  } finally {
    driver.stop();
    rmSync(data, { recursive: true, force: true });
  }
}

await main();
