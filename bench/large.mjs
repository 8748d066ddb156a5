// Large answers and import throughput, side by side with the floor program
// (bench/floor.c) in one run. Started by bench/large.sh inside the window rig
// of bench/ui/run.sh (private X server, D-Bus session, keyring).
//
//  1. import_cards of 1,000 realistic cards through vennic-invoke: wall time
//     against the floor on every core; fsync/fdatasync per card (strace -c -f).
//  2. list_characters over 1,000 and 5,000 characters and list_chats over 500
//     chats, through vennic-invoke and through the bridge of the real window,
//     against the floor's read-and-Base64 of the same thumbnails plus the
//     bridge's own transfer of as many bytes (read_image_data_url of a file
//     whose data URL is as long as the list's answer: its time through the
//     bridge less the program's own time for it, vennic-invoke --times).
//  3. The back end's peak memory above idle during one list (VmHWM after
//     resetting it through clear_refs before each call; the median of the
//     calls) and its resident size after them; the
//     window's total memory, the PSS of all its processes, with the library
//     of 1,000 shown.
// Every time is the median of VENNIC_BENCH_RUNS runs (default 9; imports
// VENNIC_BENCH_IMPORT_RUNS, default 5); the machine's load average is shown
// at the start and the end, since other work on it moves every time; a summary
// with each target met or missed ends the output.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { Driver, sleep } from '../e2e/lib/webdriver.mjs';

const BUILD = process.env.VENNIC_BENCH_BUILD;
const BINARY = process.env.VENNIC_BENCH_BINARY;
const WORK = process.env.VENNIC_BENCH_WORK;
const CARDS = process.env.VENNIC_BENCH_CARDS;
assert.ok(BUILD && BINARY && WORK && CARDS, 'run through bench/large.sh');
const INVOKE = join(BUILD, 'tests', 'vennic-invoke');
const FLOOR = join(BUILD, 'bench', 'vennic_bench_floor');
const RUNS = Number(process.env.VENNIC_BENCH_RUNS ?? 9);
const IMPORT_RUNS = Number(process.env.VENNIC_BENCH_IMPORT_RUNS ?? 5);
const CHARACTERS = 1000;
const LARGE = 5000;
const CHATS = 500;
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

// ---- /proc ----
const statusKb = (pid, key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const rss = (pid) => statusKb(pid, 'VmRSS') / 1024;
const peak = (pid) => statusKb(pid, 'VmHWM') / 1024;
// Processor time of a process, every thread, in ms (clock ticks of 10 ms).
const cpuMs = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12])) * 10;
};
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');
function children() {
  const map = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(d));
    } catch {}
  }
  return map;
}
function descendants(pid, map = children()) {
  const out = [];
  for (const c of map.get(pid) ?? []) out.push(c, ...descendants(c, map));
  return out;
}
function windowPid(driver) {
  const pid = descendants(driver.proc.pid).find((p) => {
    try {
      return readlinkSync(`/proc/${p}/exe`) === BINARY;
    } catch {
      return false;
    }
  });
  assert.ok(pid, 'the program under the driver');
  return pid;
}
// The PSS of the processes in MB, and each one's share ("name MB").
function pss(pids) {
  let kb = 0;
  const parts = [];
  for (const p of pids) {
    try {
      const own = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))[1]);
      kb += own;
      parts.push(`${readFileSync(`/proc/${p}/comm`, 'utf8').trim()} ${(own / 1024).toFixed(0)}`);
    } catch {}
  }
  return { mb: kb / 1024, parts: parts.join(', ') };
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

async function main() {
  line(`cards: ${CHARACTERS} files in ${CARDS}; runs per median: ${RUNS} (imports: ${IMPORT_RUNS}); cores: ${execFileSync('nproc', { encoding: 'utf8' }).trim()}; load average: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);

  // ---- import ----
  // The floor and the program take turns, so that both see the same load
  // of the machine.
  const floorOut = join(WORK, 'floor-out');
  const floorRuns = [];
  const floorCpu = [];
  const imports = [];
  const importCpu = [];
  let lib1000 = null;
  for (let r = 0; r < IMPORT_RUNS; r++) {
    mkdirSync(floorOut, { recursive: true });
    const f = floor('import', { runs: 1, rest: ['0', floorOut, cardList] });
    floorRuns.push(f.ms);
    floorCpu.push(f.cpuMs);
    rmSync(floorOut, { recursive: true, force: true });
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
    line(`import run ${r + 1}: floor ${ms(floorRuns[r])} (processor ${ms(floorCpu[r])}), import_cards ${ms(t)} (processor ${ms(importCpu[r])}; answer ${(text.length / MB).toFixed(1)} MB)`);
    if (r === 0) lib1000 = data;
    else rmSync(data, { recursive: true, force: true });
  }
  const importFloor = { ms: median(floorRuns) };
  const importMs = median(imports);
  line(`import floor, every core: median ${ms(importFloor.ms)}, processor time ${ms(median(floorCpu))}; import_cards processor time ${ms(median(importCpu))} (${(median(importCpu) / median(floorCpu)).toFixed(2)}× the floor's)`);
  line(`import_cards of ${CHARACTERS} through vennic-invoke: median ${ms(importMs)} (${((CHARACTERS * 1000) / importMs).toFixed(0)} cards/s), ${(importMs / importFloor.ms).toFixed(2)}× the floor`);
  target('import within 1.3× the floor on every core', importMs <= 1.3 * importFloor.ms, `${ms(importMs)} vs floor ${ms(importFloor.ms)} (${(importMs / importFloor.ms).toFixed(2)}×)`);

  {
    const data = join(WORK, 'import-strace');
    mkdirSync(data);
    const trace = join(WORK, 'strace.txt');
    const inv = new Invoker(data, { strace: trace });
    await inv.value('security_status');
    await inv.call('import_cards', { paths: cards });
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
    rmSync(data, { recursive: true, force: true });
    line(`syncs of one import of ${CHARACTERS} cards (start-up included): ${syncs} (${counted.join(', ') || 'none'}), ${(syncs / CHARACTERS).toFixed(2)} per card`);
    target('at most one sync per card', syncs <= CHARACTERS, `${(syncs / CHARACTERS).toFixed(2)} per card`);
  }

  // ---- the libraries: 1,000 characters with 500 chats, and 5,000 ----
  {
    const inv = new Invoker(lib1000);
    const list = await inv.value('list_characters');
    for (let i = 0; i < CHATS; i++) await inv.value('create_chat', { characterId: list[i % 50].id, greetingIndex: 0 });
    await inv.close();
  }
  const lib5000 = join(WORK, 'lib5000');
  cpSync(lib1000, lib5000, { recursive: true });
  // The copied database still names the thumbnails of the first library.
  execFileSync('python3', ['-c', `import sqlite3,sys
c=sqlite3.connect(sys.argv[1]); c.execute("UPDATE characters SET avatar_path = replace(avatar_path, ?, ?), png_path = replace(png_path, ?, ?)", (sys.argv[2], sys.argv[3], sys.argv[2], sys.argv[3])); c.commit()`,
    join(lib5000, 'vennic.sqlite3'), lib1000 + '/', lib5000 + '/']);
  execFileSync('python3', ['-c', GROW, join(lib5000, 'vennic.sqlite3'), String(LARGE)]);

  // ---- floors of the lists ----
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

  // ---- the lists through vennic-invoke ----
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

  // As many bytes without a list: read_image_data_url of a file whose data
  // URL is as long as the list's answer, through vennic-invoke here and
  // through the bridge below; the bridge's time less the program's own is
  // the bridge's own transfer.
  const blobs = {};
  for (const n of [CHARACTERS, LARGE]) {
    const path = join(WORK, `blob-${n}.bin`);
    writeFileSync(path, randomBytes(Math.floor(((invoked[`list_characters-${n}`].bytes - 40) * 3) / 4)));
    const inv = new Invoker(lib1000);
    await inv.value('security_status');
    const times = [];
    const own = [];
    for (let r = 0; r < RUNS; r++) {
      const { ms: t, ownMs } = await inv.call('read_image_data_url', { path });
      times.push(t);
      own.push(ownMs);
    }
    await inv.close();
    blobs[n] = { path, invokeMs: median(times), ownMs: median(own) };
    line(`read_image_data_url of ${(invoked[`list_characters-${n}`].bytes / MB).toFixed(1)} MB of data URL through vennic-invoke: median ${ms(blobs[n].invokeMs)} (the program's own ${ms(blobs[n].ownMs)})`);
  }

  // ---- the real window ----
  const pageReady = (count) => `function () {
    const counts = [...document.querySelectorAll('.nav-count')].map((n) => n.textContent);
    return document.readyState === 'complete' && !!window.__VENNIC__ && counts[0] === '${count}';
  }`;
  const bridgeTimes = async (session, cmd, args, runs) => {
    const times = [];
    for (let r = 0; r < runs; r++) {
      const res = await session.execAsync(async (c, a) => {
        const t0 = performance.now();
        const v = await window.__VENNIC__.invoke(c, a);
        return [performance.now() - t0, typeof v === 'string' ? v.length : Array.isArray(v) ? v.length : 0];
      }, cmd, args);
      assert.ok(!('rejected' in res), `${cmd}: ${res.rejected}`);
      times.push(res.value[0]);
    }
    return median(times);
  };

  // The same, with the window process's peak during each call above its
  // resident size before the first: the median and the highest of the calls'
  // peaks. (The highest also catches pages WebKit still holds of the previous
  // reply's copies, which move it by tens of MB from one run to the next.)
  const bridgeTimesAndPeaks = async (session, cmd, args, runs, pid) => {
    const times = [];
    const peaks = [];
    const idle = rss(pid);
    for (let r = 0; r < runs; r++) {
      resetPeak(pid);
      times.push(await bridgeTimes(session, cmd, args, 1));
      peaks.push(peak(pid) - idle);
    }
    return { ms: median(times), peak: median(peaks), highest: Math.max(...peaks) };
  };

  // The window's own weight: an empty library shown.
  {
    const empty = join(WORK, 'empty');
    mkdirSync(empty);
    const driver = await Driver.start({ env: { VENNIC_DATA_DIR: empty } });
    try {
      const session = await driver.newSession(BINARY);
      await session.waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__ && !!document.querySelector('.app'); }`, { what: 'the page', timeout: 60000 });
      await sleep(3000);
      const pid = windowPid(driver);
      const base = pss([pid, ...descendants(pid)]);
      line(`window memory with an empty library shown: PSS ${base.mb.toFixed(0)} MB (${base.parts})`);
      await session.end();
    } finally {
      driver.stop();
    }
    await sleep(1000);
  }

  for (const [n, data] of [[CHARACTERS, lib1000], [LARGE, lib5000]]) {
    const driver = await Driver.start({ env: { VENNIC_DATA_DIR: data } });
    try {
      const session = await driver.newSession(BINARY);
      await session.waitFor(pageReady(n), { what: `the library of ${n}`, timeout: 120000 });
      await sleep(3000);
      const pid = windowPid(driver);
      const windowPids = [pid, ...descendants(pid)];
      if (n === CHARACTERS) {
        const shown = pss(windowPids);
        const images = (await session.exec(() => document.querySelectorAll('img').length)) ?? 0;
        line(`window memory with the library of ${n} shown: PSS ${shown.mb.toFixed(0)} MB (${shown.parts}); the page holds ${images} images`);
        target('window PSS under 400 MB with the library of 1,000 shown', shown.mb < 400, `${shown.mb.toFixed(0)} MB (${shown.parts})`);
      }
      const idle = rss(pid);
      const listed = await bridgeTimesAndPeaks(session, 'list_characters', {}, RUNS, pid);
      const listMs = listed.ms;
      // Of that, the page's own JSON.parse of the answer's text.
      const parseMs = (
        await session.execAsync(async (runs) => {
          const text = JSON.stringify(await window.__VENNIC__.invoke('list_characters', {}));
          const times = [];
          for (let r = 0; r < runs; r++) {
            const t0 = performance.now();
            JSON.parse(text);
            times.push(performance.now() - t0);
          }
          return times.sort((a, b) => a - b)[runs >> 1];
        }, RUNS)
      ).value;
      await sleep(2000);
      const after = rss(pid);

      const answerBytes = invoked[`list_characters-${n}`].bytes;
      const blobMs = await bridgeTimes(session, 'read_image_data_url', { path: blobs[n].path }, RUNS);
      // The bridge's own transfer: the same bytes through the bridge less the
      // program's own time to make them (vennic-invoke's wall time would also
      // take off its pipe, which the bridge does not use).
      const transfer = Math.max(0, blobMs - blobs[n].ownMs);
      const bound = 2 * floors[n].ms + transfer;
      const own = invoked[`list_characters-${n}`].ownMs;
      line(`list_characters over ${n} through the bridge: median ${ms(listMs)}; the bridge's transfer of ${(answerBytes / MB).toFixed(1)} MB ${ms(transfer)} (read_image_data_url ${ms(blobMs)} through the bridge, the program's own ${ms(blobs[n].ownMs)}; less vennic-invoke's wall time ${ms(blobs[n].invokeMs)} it would be ${ms(Math.max(0, blobMs - blobs[n].invokeMs))}); bound 2 × floor + transfer = ${ms(bound)}; of the list's time, the page's JSON.parse ${ms(parseMs)}; the back end's own building ${ms(own)}, ${(own / floors[n].ms).toFixed(2)}× the floor`);
      line(`  back end (the window process): idle ${idle.toFixed(0)} MB, peak of one list +${listed.peak.toFixed(0)} MB (median; highest +${listed.highest.toFixed(0)} MB), ${(after - idle).toFixed(0) >= 0 ? '+' : ''}${(after - idle).toFixed(0)} MB two seconds after`);
      target(`list_characters over ${n} through the bridge within 2× floor + transfer`, listMs <= bound, `${ms(listMs)} vs ${ms(bound)}`);
      if (n === CHARACTERS) {
        target('back-end peak under 150 MB above idle during list_characters over 1,000', listed.peak < 150, `+${listed.peak.toFixed(0)} MB (median of the calls; highest +${listed.highest.toFixed(0)} MB)`);
        target('back end back at idle after the lists', after - idle < 20, `${(after - idle).toFixed(0)} MB above idle two seconds after`);
        const chatsMs = await bridgeTimes(session, 'list_chats', {}, RUNS);
        line(`list_chats over ${CHATS} through the bridge: median ${ms(chatsMs)} (vennic-invoke ${ms(invoked[`list_chats-${CHATS}`].ms)}, answer ${(invoked[`list_chats-${CHATS}`].bytes / MB).toFixed(1)} MB, floor of its thumbnails ${chatsFloor.ms.toFixed(1)} ms)`);
        const later = pss([pid, ...descendants(pid)]);
        line(`window memory after the lists: PSS ${later.mb.toFixed(0)} MB (${later.parts})`);
      }
      await session.end();
    } finally {
      driver.stop();
    }
    await sleep(1000);
  }

  line(`load average at the end: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  line('');
  line('targets:');
  for (const s of summary) line(`  ${s}`);
}

await main();
