// Large answers and import throughput, side by side with the floor program
// (bench/floor.c) in one run. Started by bench/large.sh inside the window rig
// of bench/ui/run.sh (private X server, D-Bus session, keyring).
//
//  1. import_cards of 1,000 realistic cards through vennic-invoke: wall time
//     against the floor on every core; fsync/fdatasync per card (strace -c -f)
//     for the batch and for calls of one card each.
//  2. list_characters over 1,000 and 5,000 characters and list_chats over 500
//     chats, through vennic-invoke and through the bridge of the real window:
//     the back end's own time (vennic-invoke --times), the page's JSON.parse
//     of the same text, and the floor's read-and-Base64 of the thumbnails.
//  3. The back end's peak memory above idle during one list (VmHWM after
//     resetting it through clear_refs before each call; the median of the
//     calls) and its resident size after them.
//  4. The window's memory (PSS and USS of all its processes) with the
//     library of 1,000 and of 4,000 shown, settled, and right after each of
//     nine lists the page reads as on "characters:changed" (the answer
//     parsed, the state replaced and the frame drawn).
//  5. Start to the library painted with 1,000 characters (an API key
//     stored): from launching the program to the frame after the grid's
//     visible pictures are decoded, with the page's navigation, its document
//     loaded and its first paint on the way.
// Every time is the median of VENNIC_BENCH_RUNS runs (default 9; imports
// VENNIC_BENCH_IMPORT_RUNS, default 5; starts VENNIC_BENCH_START_RUNS,
// default 7); the machine's load average is shown at the start and the end,
// since other work on it moves every time; a summary with each target met or
// missed ends the output. VENNIC_BENCH_PARTS (a comma list of import, lists,
// memory, start; default all) runs only some parts; the libraries are then
// made by one import.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep } from '../e2e/lib/webdriver.mjs';
import { cpuMs, descendants, memText, peak, pss, resetPeak, rss, windowPid } from './proc.mjs';

const BUILD = process.env.VENNIC_BENCH_BUILD;
const BINARY = process.env.VENNIC_BENCH_BINARY;
const WORK = process.env.VENNIC_BENCH_WORK;
const CARDS = process.env.VENNIC_BENCH_CARDS;
// Where the libraries are made; a folder given here keeps them for the next run.
const LIBS = process.env.VENNIC_BENCH_LIBS ?? WORK;
assert.ok(BUILD && BINARY && WORK && CARDS, 'run through bench/large.sh');
const INVOKE = join(BUILD, 'tests', 'vennic-invoke');
const FLOOR = join(BUILD, 'bench', 'vennic_bench_floor');
const RUNS = Number(process.env.VENNIC_BENCH_RUNS ?? 9);
const IMPORT_RUNS = Number(process.env.VENNIC_BENCH_IMPORT_RUNS ?? 5);
const CHARACTERS = 1000;
const LARGE = 5000;
const MIDDLE = 4000;
const CHATS = 500;
const LISTS = 9;
const START_RUNS = Number(process.env.VENNIC_BENCH_START_RUNS ?? 7);
const PARTS = new Set((process.env.VENNIC_BENCH_PARTS ?? 'import,lists,memory,start').split(','));
const MB = 1024 * 1024;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const summary = [];
const line = (text) => console.log(text);
const target = (name, ok, detail) => summary.push(`${ok ? 'met   ' : 'MISSED'}  ${name}: ${detail}`);
const ms = (x) => `${x.toFixed(0)} ms`;

// ---- the floor program ----
function floor(mode, args) {
  const out = execFileSync(FLOOR, [mode, String(args.runs), ...args.rest], { encoding: 'utf8' });
  const m = /median ([\d.]+) bytes (\d+) cpu ([\d.]+)/.exec(out);
  assert.ok(m, out);
  return { ms: Number(m[1]) * 1000, bytes: Number(m[2]), cpuMs: Number(m[3]) * 1000 };
}
function listFile(name, paths) {
  const path = join(WORK, name);
  writeFileSync(path, paths.join('\n') + '\n');
  return path;
}

// ---- vennic-invoke, one call a line ----
class Invoker {
  static made = 0;
  constructor(data, { strace } = {}) {
    // The program's own time of each call (vennic-invoke --times), without
    // the pipe that carries the answer here.
    this.timesFile = join(WORK, `times-${process.pid}-${Invoker.made++}.txt`);
    const args = ['--memory-secrets', '--times', this.timesFile];
    this.proc = strace
      ? spawn('strace', ['-f', '-c', '-o', strace, '-e', 'trace=fsync,fdatasync,sync_file_range,syncfs,msync', INVOKE, ...args], {
          env: { ...process.env, VENNIC_DATA_DIR: data },
          stdio: ['pipe', 'pipe', 'inherit'],
        })
      : spawn(INVOKE, args, { env: { ...process.env, VENNIC_DATA_DIR: data }, stdio: ['pipe', 'pipe', 'inherit'] });
    this.chunks = [];
    this.waiting = null;
    this.proc.stdout.on('data', (chunk) => {
      let start = 0;
      for (let nl = chunk.indexOf(10); nl >= 0; nl = chunk.indexOf(10, start)) {
        this.chunks.push(chunk.subarray(start, nl));
        const text = Buffer.concat(this.chunks);
        this.chunks = [];
        start = nl + 1;
        if (text[0] === 0x7b && (text.subarray(0, 6).toString() === '{"ok":' || text.subarray(0, 7).toString() === '{"err":')) {
          const w = this.waiting;
          this.waiting = null;
          w(text);
        }
      }
      if (start < chunk.length) this.chunks.push(chunk.subarray(start));
    });
  }
  // The answer line as bytes, the time from writing the call to the end of
  // its answer here (ms) and the program's own time for it (ownMs).
  call(cmd, args = {}) {
    return new Promise((resolve) => {
      const t0 = performance.now();
      this.waiting = (text) => {
        const ms = performance.now() - t0;
        const own = Number(readFileSync(this.timesFile, 'utf8').trim().split('\n').at(-1).split(' ')[1]);
        resolve({ ms, ownMs: own, text });
      };
      this.proc.stdin.write(JSON.stringify({ cmd, args }) + '\n');
    });
  }
  async value(cmd, args) {
    const { text } = await this.call(cmd, args);
    const v = JSON.parse(text);
    assert.ok('ok' in v, `${cmd}: ${v.err}`);
    return v.ok;
  }
  async close() {
    const done = new Promise((r) => this.proc.on('exit', r));
    this.proc.stdin.end();
    await done;
  }
}


// ---- the libraries ----
const cards = readdirSync(CARDS)
  .filter((f) => f.endsWith('.png'))
  .sort()
  .slice(0, CHARACTERS)
  .map((f) => join(CARDS, f));
assert.equal(cards.length, CHARACTERS, `${CHARACTERS} cards in ${CARDS}`);
const cardList = listFile('cards.txt', cards);

// Copies character rows of a closed library up to `count`, each copy with
// a thumbnail file of its own (a copy of its source's).
const GROW = String.raw`
import shutil, sqlite3, sys, uuid, datetime
db, count = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(db)
now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
cols = [r[1] for r in c.execute("PRAGMA table_info(characters)")]
rows = [dict(zip(cols, r)) for r in c.execute("SELECT * FROM characters ORDER BY created_at")]
for n in range(len(rows), count):
    row = dict(rows[n % len(rows)])
    new = str(uuid.uuid4())
    if row["avatar_path"]:
        thumb = row["avatar_path"].rsplit("/", 1)[0] + "/" + new + "_thumb.jpg"
        shutil.copyfile(row["avatar_path"], thumb)
        row["avatar_path"] = thumb
    row.update(id=new, name="Copy %d %s" % (n, row["name"]), hash=new, created_at=now)
    c.execute("INSERT INTO characters (%s) VALUES (%s)" % (",".join(cols), ",".join("?" * len(cols))), [row[k] for k in cols])
c.commit()
`;
const ORDERED_THUMBS = `import sqlite3, sys
for (p,) in sqlite3.connect(sys.argv[1]).execute("SELECT avatar_path FROM characters ORDER BY created_at DESC"):
    if p: print(p)`;
const thumbsOf = (data) =>
  execFileSync('python3', ['-c', ORDERED_THUMBS, join(data, 'vennic.sqlite3')], { encoding: 'utf8' }).trim().split('\n');

// Counts the sync calls of what `run` does with an Invoker traced by strace.
async function countSyncs(data, run) {
  const trace = join(WORK, `strace-${Invoker.made}.txt`);
  const inv = new Invoker(data, { strace: trace });
  await inv.value('security_status');
  await run(inv);
  await inv.close();
  let syncs = 0;
  const counted = [];
  for (const row of readFileSync(trace, 'utf8').split('\n')) {
    const cols = row.trim().split(/\s+/);
    const name = cols[cols.length - 1];
    if (['fsync', 'fdatasync', 'sync_file_range', 'syncfs', 'msync'].includes(name) && /^\d+$/.test(cols[3])) {
      syncs += Number(cols[3]);
      counted.push(`${name} ${cols[3]}`);
    }
  }
  return { syncs, counted: counted.join(', ') || 'none' };
}

// A copied library's database still names the files of the one it was
// copied from.
function fixPaths(data, from) {
  execFileSync('python3', ['-c', `import sqlite3,sys
c=sqlite3.connect(sys.argv[1]); c.execute("UPDATE characters SET avatar_path = replace(avatar_path, ?, ?), png_path = replace(png_path, ?, ?)", (sys.argv[2], sys.argv[3], sys.argv[2], sys.argv[3])); c.commit()`,
    join(data, 'vennic.sqlite3'), from + '/', data + '/']);
}

// A library of `count` characters: a copy of the library of 1,000 grown in
// its database (each copy with a thumbnail file of its own).
function grown(lib1000, name, count) {
  const data = join(LIBS, name);
  if (existsSync(data)) return data;
  cpSync(lib1000, data, { recursive: true });
  fixPaths(data, lib1000);
  execFileSync('python3', ['-c', GROW, join(data, 'vennic.sqlite3'), String(count)]);
  return data;
}

const pageReady = (count) => `function () {
  const counts = [...document.querySelectorAll('.nav-count')].map((n) => n.textContent);
  return document.readyState === 'complete' && !!window.__VENNIC__ && counts[0] === '${count}';
}`;

// Opens the window on `data`, waits for the library of `count` and a quiet
// moment, and hands the session and the window's processes to `use`.
async function withWindow(data, count, use) {
  const driver = await Driver.start({ env: { VENNIC_DATA_DIR: data } });
  try {
    const session = await driver.newSession(BINARY);
    await session.waitFor(pageReady(count), { what: `the library of ${count}`, timeout: 120000 });
    await sleep(3000);
    const pid = windowPid(driver, BINARY);
    await use(session, pid, () => [pid, ...descendants(pid)]);
    await session.end();
  } finally {
    driver.stop();
  }
  await sleep(1000);
}

// The times of `runs` calls through the bridge, each on its own.
async function bridgeTimes(session, cmd, args, runs) {
  const times = [];
  for (let r = 0; r < runs; r++) {
    const res = await session.execAsync(async (c, a) => {
      const t0 = performance.now();
      await window.__VENNIC__.invoke(c, a);
      return performance.now() - t0;
    }, cmd, args);
    assert.ok(!('rejected' in res), `${cmd}: ${res.rejected}`);
    times.push(res.value);
  }
  return times;
}

// One list as the page reads it on "characters:changed": the event is
// delivered, and the promise ends at the second frame after the answer's
// text was parsed (the state replaced and the grid drawn with it); it
// answers that time. The bridge object is frozen; the answer's parse is
// seen by wrapping JSON.parse for this one list: the parse of a text of over
// a megabyte, or of the reply that names an answer the web process parsed.
const oneReload = () =>
  new Promise((resolve) => {
    const parse = JSON.parse;
    JSON.parse = function (text, ...rest) {
      const v = parse.call(this, text, ...rest);
      if (typeof text === 'string' && (text.length > 1 << 20 || text.startsWith('{"answer":'))) {
        JSON.parse = parse;
        const t = performance.now();
        setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t))), 0);
      }
      return v;
    };
    window.__VENNIC_INTERNAL__.event('characters:changed', null);
  });

async function main() {
  line(`cards: ${CHARACTERS} files in ${CARDS}; runs per median: ${RUNS} (imports: ${IMPORT_RUNS}, starts: ${START_RUNS}); cores: ${execFileSync('nproc', { encoding: 'utf8' }).trim()}; load average: ${readFileSync('/proc/loadavg', 'utf8').trim()}; uptime: ${execFileSync('uptime', { encoding: 'utf8' }).trim()}`);

  // ---- import ----
  // The floor and the program take turns, so that both see the same load
  // of the machine.
  const floorOut = join(WORK, 'floor-out');
  const floorRuns = [];
  const floorCpu = [];
  const imports = [];
  const importCpu = [];
  let lib1000 = existsSync(join(LIBS, 'lib1000')) ? join(LIBS, 'lib1000') : null;
  for (let r = 0; r < (PARTS.has('import') ? IMPORT_RUNS : lib1000 ? 0 : 1); r++) {
    if (PARTS.has('import')) {
      mkdirSync(floorOut, { recursive: true });
      const f = floor('import', { runs: 1, rest: ['0', floorOut, cardList] });
      floorRuns.push(f.ms);
      floorCpu.push(f.cpuMs);
      rmSync(floorOut, { recursive: true, force: true });
    }
    const data = join(WORK, `import-${r}`);
    mkdirSync(data);
    const inv = new Invoker(data);
    await inv.value('security_status');
    const cpu0 = cpuMs(inv.proc.pid);
    const { ms: t, text } = await inv.call('import_cards', { paths: cards });
    importCpu.push(cpuMs(inv.proc.pid) - cpu0);
    const outcomes = JSON.parse(text).ok;
    assert.equal(outcomes.filter((o) => o.character && !o.duplicate).length, CHARACTERS, 'every card imported');
    await inv.close();
    imports.push(t);
    if (PARTS.has('import')) line(`import run ${r + 1}: floor ${ms(floorRuns[r])} (processor ${ms(floorCpu[r])}), import_cards ${ms(t)} (processor ${ms(importCpu[r])}; answer ${(text.length / MB).toFixed(1)} MB)`);
    if (r === 0 && !lib1000) {
      lib1000 = join(LIBS, 'lib1000');
      cpSync(data, lib1000, { recursive: true });
      fixPaths(lib1000, data);
    }
    rmSync(data, { recursive: true, force: true });
  }
  if (PARTS.has('import')) {
    const importFloor = { ms: median(floorRuns) };
    const importMs = median(imports);
    line(`import floor, every core: median ${ms(importFloor.ms)}, processor time ${ms(median(floorCpu))}; import_cards processor time ${ms(median(importCpu))} (${(median(importCpu) / median(floorCpu)).toFixed(2)}× the floor's)`);
    line(`import_cards of ${CHARACTERS} through vennic-invoke: median ${ms(importMs)} (${((CHARACTERS * 1000) / importMs).toFixed(0)} cards/s), ${(importMs / importFloor.ms).toFixed(2)}× the floor`);
    target('import within 1.3× the floor on every core', importMs <= 1.3 * importFloor.ms, `${ms(importMs)} vs floor ${ms(importFloor.ms)} (${(importMs / importFloor.ms).toFixed(2)}×)`);

    const data = join(WORK, 'import-strace');
    mkdirSync(data);
    const batch = await countSyncs(data, (inv) => inv.call('import_cards', { paths: cards }));
    rmSync(data, { recursive: true, force: true });
    line(`syncs of one import of ${CHARACTERS} cards (start-up included): ${batch.syncs} (${batch.counted}), ${(batch.syncs / CHARACTERS).toFixed(2)} per card`);
    target('at most one sync per card', batch.syncs <= CHARACTERS, `${(batch.syncs / CHARACTERS).toFixed(2)} per card`);
    // New cards one call each, as a drop of one card on the window makes
    // them, into the library of 1,000: the syncs of the calls (start-up not
    // counted). Each is a copy of a card with bytes after its end, so that
    // it is no duplicate.
    const SINGLES = 20;
    const single = join(WORK, 'import-single');
    cpSync(lib1000, single, { recursive: true });
    const fresh = cards.slice(0, SINGLES).map((path, i) => {
      const copy = join(WORK, `single-${i}.png`);
      writeFileSync(copy, Buffer.concat([readFileSync(path), Buffer.from(`single ${i}`)]));
      return copy;
    });
    const startOnly = await countSyncs(single, async () => {});
    const singles = await countSyncs(single, async (inv) => {
      for (const path of fresh) {
        const outcome = (await inv.value('import_cards', { paths: [path] }))[0];
        assert.ok(outcome.character && !outcome.duplicate, `${path}: ${outcome.error}`);
      }
    });
    rmSync(single, { recursive: true, force: true });
    const perCall = (singles.syncs - startOnly.syncs) / SINGLES;
    line(`syncs of ${SINGLES} import_cards calls of one new card each, into the library of ${CHARACTERS} (start-up's ${startOnly.syncs} taken off): ${singles.syncs - startOnly.syncs} (${singles.counted}), ${perCall.toFixed(2)} per call`);
    target('a one-card import costs at most one transaction’s sync', perCall <= 1, `${perCall.toFixed(2)} per call`);
  }

  // ---- the libraries: 1,000 characters with 500 chats, 4,000 and 5,000 ----
  if (!existsSync(join(lib1000, 'chats-made'))) {
    const inv = new Invoker(lib1000);
    const list = await inv.value('list_characters');
    for (let i = 0; i < CHATS; i++) await inv.value('create_chat', { characterId: list[i % 50].id, greetingIndex: 0 });
    await inv.close();
    writeFileSync(join(lib1000, 'chats-made'), '');
  }
  const lib4000 = PARTS.has('memory') ? grown(lib1000, 'lib4000', MIDDLE) : null;
  const lib5000 = PARTS.has('lists') ? grown(lib1000, 'lib5000', LARGE) : null;

  // ---- the lists: floors, vennic-invoke, the bridge ----
  if (PARTS.has('lists')) {
    const floors = {};
    for (const [n, data] of [[CHARACTERS, lib1000], [LARGE, lib5000]]) {
      const thumbs = thumbsOf(data);
      assert.equal(thumbs.length, n);
      floors[n] = floor('b64', { runs: RUNS, rest: [listFile(`thumbs-${n}.txt`, thumbs)] });
      line(`read-and-Base64 floor, ${n} thumbnails: median ${floors[n].ms.toFixed(1)} ms (${(floors[n].bytes / MB).toFixed(1)} MB of data URLs)`);
    }
    const chatThumbs = execFileSync('python3', ['-c', `import sqlite3, sys
for (p,) in sqlite3.connect(sys.argv[1]).execute("SELECT ch.avatar_path FROM chats c JOIN characters ch ON ch.id = c.character_id ORDER BY c.pinned DESC, c.updated_at DESC"):
    if p: print(p)`, join(lib1000, 'vennic.sqlite3')], { encoding: 'utf8' }).trim().split('\n');
    const chatsFloor = floor('b64', { runs: RUNS, rest: [listFile('thumbs-chats.txt', chatThumbs)] });
    line(`read-and-Base64 floor, the ${CHATS} chats' thumbnails: median ${chatsFloor.ms.toFixed(1)} ms`);

    const invoked = {};
    for (const [n, data, cmd] of [[CHARACTERS, lib1000, 'list_characters'], [LARGE, lib5000, 'list_characters'], [CHATS, lib1000, 'list_chats']]) {
      const inv = new Invoker(data);
      await inv.value('security_status');
      await inv.call(cmd);
      const idle = rss(inv.proc.pid);
      resetPeak(inv.proc.pid);
      const times = [];
      const own = [];
      let bytes = 0;
      for (let r = 0; r < RUNS; r++) {
        const { ms: t, ownMs, text } = await inv.call(cmd);
        times.push(t);
        own.push(ownMs);
        bytes = text.length - '{"ok":}'.length;
      }
      const top = peak(inv.proc.pid);
      await sleep(1000);
      const after = rss(inv.proc.pid);
      await inv.close();
      invoked[`${cmd}-${n}`] = { ms: median(times), ownMs: median(own), bytes };
      line(`${cmd} over ${n} through vennic-invoke: median ${ms(median(times))} (the program's own ${ms(median(own))}), answer ${(bytes / MB).toFixed(1)} MB; memory idle ${idle.toFixed(0)} MB, peak +${(top - idle).toFixed(0)} MB, after +${(after - idle).toFixed(0)} MB`);
    }

    // The window's own weight: an empty library shown.
    {
      const empty = join(WORK, 'empty');
      mkdirSync(empty);
      await withWindow(empty, 0, async (session, pid, pids) => {
        line(`window memory with an empty library shown: ${memText(pss(pids()))}`);
      });
    }

    for (const [n, data] of [[CHARACTERS, lib1000], [LARGE, lib5000]]) {
      await withWindow(data, n, async (session, pid, pids) => {
        if (n === CHARACTERS) {
          const shown = pss(pids());
          const images = (await session.exec(() => document.querySelectorAll('img').length)) ?? 0;
          line(`window memory with the library of ${n} shown: ${memText(shown)}; the page holds ${images} images`);
          target('window PSS under 400 MB with the library of 1,000 shown', shown.mb < 400, `PSS ${shown.mb.toFixed(0)} MB, USS ${shown.uss.toFixed(0)} MB`);
        }
        // The back end's peak during each call above its size before the
        // first: the median and the highest of the calls' peaks.
        const idle = rss(pid);
        const times = [];
        const peaks = [];
        for (let r = 0; r < RUNS; r++) {
          resetPeak(pid);
          times.push(...(await bridgeTimes(session, 'list_characters', {}, 1)));
          peaks.push(peak(pid) - idle);
        }
        const listMs = median(times);
        // Of that, the page's own JSON.parse of the answer's text.
        const parseMs = (
          await session.execAsync(async (runs) => {
            const text = JSON.stringify(await window.__VENNIC__.invoke('list_characters', {}));
            const ts = [];
            for (let r = 0; r < runs; r++) {
              const t0 = performance.now();
              JSON.parse(text);
              ts.push(performance.now() - t0);
            }
            return ts.sort((a, b) => a - b)[runs >> 1];
          }, RUNS)
        ).value;
        await sleep(2000);
        const after = rss(pid);
        const { ownMs: own, bytes } = invoked[`list_characters-${n}`];
        const bound = 1.3 * (own + parseMs);
        line(`list_characters over ${n} through the bridge: median ${ms(listMs)} (${(bytes / MB).toFixed(1)} MB); the back end's own ${ms(own)} (${(own / floors[n].ms).toFixed(2)}× the read-and-Base64 floor), the page's JSON.parse ${ms(parseMs)}; the bridge's own share ${ms(Math.max(0, listMs - own - parseMs))}; bound 1.3 × (own + parse) = ${ms(bound)}`);
        line(`  back end (the window process): idle ${idle.toFixed(0)} MB, peak of one list +${median(peaks).toFixed(0)} MB (median; highest +${Math.max(...peaks).toFixed(0)} MB), ${after - idle >= 0 ? '+' : ''}${(after - idle).toFixed(0)} MB two seconds after`);
        if (n === LARGE) target(`list_characters over ${n} through the bridge within 1.3× (the back end's own time + the page's parse)`, listMs <= bound, `${ms(listMs)} vs ${ms(bound)}`);
        if (n === CHARACTERS) {
          target('back-end peak under 150 MB above idle during list_characters over 1,000', median(peaks) < 150, `+${median(peaks).toFixed(0)} MB (median of the calls; highest +${Math.max(...peaks).toFixed(0)} MB)`);
          target('back end back at idle after the lists', after - idle < 20, `${(after - idle).toFixed(0)} MB above idle two seconds after`);
          const chatsMs = median(await bridgeTimes(session, 'list_chats', {}, RUNS));
          line(`list_chats over ${CHATS} through the bridge: median ${ms(chatsMs)} (vennic-invoke ${ms(invoked[`list_chats-${CHATS}`].ms)}, the program's own ${ms(invoked[`list_chats-${CHATS}`].ownMs)}, answer ${(invoked[`list_chats-${CHATS}`].bytes / MB).toFixed(1)} MB, floor of its thumbnails ${chatsFloor.ms.toFixed(1)} ms)`);
        }
      });
    }
  }

  // ---- the window's memory through nine lists ----
  if (PARTS.has('memory')) {
    for (const [n, data] of [[CHARACTERS, lib1000], [MIDDLE, lib4000]]) {
      await withWindow(data, n, async (session, pid, pids) => {
        const settled = pss(pids());
        line(`window memory with the library of ${n} shown, settled: ${memText(settled)}`);
        const afters = [];
        for (let r = 0; r < LISTS; r++) {
          const res = await session.execAsync(oneReload);
          assert.ok(!('rejected' in res), res.rejected);
          const m = pss(pids());
          afters.push(m);
          line(`  right after list ${r + 1}: ${memText(m)} (answer parsed to second frame ${ms(res.value)})`);
        }
        await sleep(3000);
        const later = pss(pids());
        line(`  settled 3 s after the nine lists: ${memText(later)}`);
        const top = Math.max(...afters.map((m) => m.mb));
        if (n === MIDDLE) {
          target('window PSS under 500 MB settled with the library of 4,000 shown', settled.mb < 500 && later.mb < 500, `PSS ${settled.mb.toFixed(0)} MB before the lists, ${later.mb.toFixed(0)} MB after (USS ${settled.uss.toFixed(0)} / ${later.uss.toFixed(0)} MB)`);
          target('window within 300 MB of settled right after each of nine lists of 4,000', top - settled.mb <= 300, `highest PSS ${top.toFixed(0)} MB, +${(top - settled.mb).toFixed(0)} MB (USS highest ${Math.max(...afters.map((m) => m.uss)).toFixed(0)} MB)`);
        } else {
          target('window within 300 MB of settled right after each of nine lists of 1,000', top - settled.mb <= 300, `highest PSS ${top.toFixed(0)} MB, +${(top - settled.mb).toFixed(0)} MB`);
        }
      });
    }
  }

  // ---- start to the library painted ----
  if (PARTS.has('start')) {
    // The frame after the sidebar counts the library and every picture of
    // the grid's visible tiles is decoded; the time of the page's own start
    // (its navigation) is given too.
    const painted = `
      const done = arguments[arguments.length - 1];
      const ready = () => {
        const counts = [...document.querySelectorAll('.nav-count')].map((n) => n.textContent);
        if (counts[0] !== '${CHARACTERS}') return false;
        const tiles = [...document.querySelectorAll('img')].filter((img) => {
          const r = img.getBoundingClientRect();
          return r.bottom > 0 && r.top < innerHeight && r.width > 0;
        });
        return tiles.length > 0 && tiles.every((img) => img.complete && img.naturalWidth > 0);
      };
      // With the page's own milestones (ms after its navigation began): its
      // document loaded and its first paint.
      const milestones = () => {
        const nav = performance.getEntriesByType('navigation')[0];
        const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
        return { origin: performance.timeOrigin, loaded: nav ? nav.domContentLoadedEventEnd : NaN, firstPaint: paint ? paint.startTime : NaN };
      };
      const check = () => (ready() ? requestAnimationFrame(() => requestAnimationFrame(() => done([performance.timeOrigin + performance.now(), performance.now(), milestones()]))) : requestAnimationFrame(check));
      check();`;
    const driver = await Driver.start({ env: { VENNIC_DATA_DIR: lib1000 } });
    const times = [];
    const inPage = [];
    const toPage = [];
    const toLoaded = [];
    const toFirstPaint = [];
    try {
      // A key stored first, as a user with a library has one: without it the
      // start opens the onboarding over the grid.
      {
        const session = await driver.newSession(BINARY);
        await session.waitFor(pageReady(CHARACTERS), { what: `the library of ${CHARACTERS}`, timeout: 120000 });
        const stored = await session.execAsync(() => window.__VENNIC__.invoke('set_api_key', { key: 'sk-bench' }));
        assert.ok(!('rejected' in stored), stored.rejected);
        await session.end();
        await sleep(1000);
      }
      for (let r = 0; r < START_RUNS; r++) {
        const launched = Date.now();
        const session = await driver.newSession(BINARY);
        const [at, page, m] = await session.req('POST', '/execute/async', { script: painted, args: [] });
        times.push(at - launched);
        inPage.push(page);
        toPage.push(m.origin - launched);
        toLoaded.push(m.origin + m.loaded - launched);
        toFirstPaint.push(m.origin + m.firstPaint - launched);
        await session.end();
        await sleep(1000);
      }
    } finally {
      driver.stop();
    }
    line(`start to the library of ${CHARACTERS} painted with its visible pictures: median ${ms(median(times))} over ${START_RUNS} runs (${times.map((t) => t.toFixed(0)).join(', ')}); of it after the page's start ${ms(median(inPage))}`);
    line(`  where the time goes (medians, from the launch): the page's navigation begins ${ms(median(toPage))}, its document loaded ${ms(median(toLoaded))}, its first paint ${ms(median(toFirstPaint))}, the library painted ${ms(median(times))}`);
    target('start to the library of 1,000 painted under 1 s', median(times) < 1000, ms(median(times)));
  }

  line(`load average at the end: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  line('');
  line('targets:');
  for (const s of summary) line(`  ${s}`);
}

await main();
