// Interface benchmarks of the chats screen in the real window, driven through
// WebKitWebDriver against a loopback fake of the model service:
//  1. a reply of 8,000 characters in 400 deltas: each delta from its
//     arrival at the back end (the fake service writing it on loopback) to
//     the first frame that shows it (p50/p95, what the user sees), beside the
//     page's own work per delta (its arrival in the page to the streaming row
//     laid out with it), the frame interval meanwhile, and how many DOM
//     changes landed outside the streaming row;
//  2. opening a chat of 1,000 messages until its last message is painted;
//  3. the re-read of list_chats with 1,000 chats: payload size and time;
//  4. a flood of 100,000 one-word deltas in one paragraph written back to
//     back: the memory (PSS and USS) of the web process and of the UI
//     process before it, at their highest while it streams (sampled) and
//     after it, against a fixed ceiling;
//  5. cards whose first message nests, brackets or emphasises to the
//     extreme, each opened in the window: time to its page drawn and the
//     same memory before, at the highest and after, against the ceiling.
// Ceilings are printed met or missed, never asserted.
// Run through bench/ui.sh (a private X server, D-Bus session and keyring).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeCardPng } from '../e2e/lib/png.mjs';
import { Driver, sleep } from '../e2e/lib/webdriver.mjs';
import { memText, pss, sampleHighest, webPid, windowPid } from './proc.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT ?? tmpdir();
assert.ok(BINARY, 'run through bench/ui.sh');
const RUNS = Number(process.env.VENNIC_BENCH_RUNS ?? 5);
// The flood's deltas, and the fixed ceilings of the memory of the web
// process and of the UI process (PSS, at the highest and after).
const FLOOD = 100000;
const WEB_CEILING_MB = 500;
const UI_CEILING_MB = 250;

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__ && !!document.querySelector('.app'); }`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

// The reply: 400 deltas of 20 characters, as one paragraph, or (paragraphs
// set) with a paragraph break after every 20th delta, as replies are written;
// with `flood` set, that many deltas of one word each, written back to back
// (2,000 a turn of the event loop), as one paragraph.
const PROMPT = 'Расскажи длинную историю';

function modelService() {
  const chunk = 'Слова льются рекой. '; // 20 characters
  // replies[n][k]: when delta k of the n-th reply asked for by the bench was
  // written (ms since the epoch). Requests of the app's own (a memory summary
  // after a reply) are answered too but not recorded, so they cannot mix
  // their times into the reply measured.
  const state = { paragraphs: false, flood: 0, replies: [] };
  const flood = (res, count) => {
    const delta = `data: ${JSON.stringify({ choices: [{ delta: { content: 'слово ' } }] })}\n\n`;
    let i = 0;
    const next = () => {
      if (res.destroyed) return;
      if (i >= count) return res.end('data: [DONE]\n\n');
      const n = Math.min(2000, count - i);
      i += n;
      res.write(delta.repeat(n));
      setImmediate(next);
    };
    next();
  };
  const server = createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (part) => (body += part));
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      if (state.flood > 0) return flood(res, state.flood);
      const sent = [];
      let asked = '';
      try {
        asked = JSON.parse(body).messages?.filter((m) => m.role === 'user').at(-1)?.content ?? '';
      } catch {}
      if (asked === PROMPT) state.replies.push(sent);
      let i = 0;
      const next = () => {
        if (i >= 400) return res.end('data: [DONE]\n\n');
        i++;
        const content = state.paragraphs && i % 20 === 0 ? `${chunk.trimEnd()}\n\n` : chunk;
        res.write(`data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`);
        sent.push(performance.timeOrigin + performance.now());
        setTimeout(next, 8);
      };
      next();
    });
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r({ server, state, base: `http://127.0.0.1:${server.address().port}/api/v1` })));
}

function sql(db, script) {
  execFileSync('sqlite3', [db], { input: script });
}

const ms = (x) => `${x.toFixed(0)} ms`;
const q = (s) => `'${s.replace(/'/g, "''")}'`;

async function main() {
  const model = await modelService();
  const data = mkdtempSync(join(tmpdir(), 'vennic-bench-chats-'));
  const driver = await Driver.start({ logFile: join(OUT, 'webdriver-bench.log'), env: { VENNIC_DATA_DIR: data } });
  const session = await driver.newSession(BINARY);
  const invoke = (cmd, args = {}) => session.execAsync((c, a) => window.__VENNIC__.invoke(c, a), cmd, args);
  const reload = async () => {
    await session.exec(() => {
      setTimeout(() => location.reload(), 0);
      return true;
    });
    await sleep(500);
    await session.waitFor(pageReady, { what: 'the page' });
  };
  try {
    await session.waitFor(`function () { return !!window.__VENNIC__; }`, { what: 'the bridge' });
    const settings = (await invoke('get_settings')).value;
    delete settings.hasApiKey;
    await invoke('save_settings', { settings: { ...settings, baseUrl: model.base, chatModel: 'bench/model', translationModel: 'bench/model' } });
    await invoke('set_api_key', { key: 'sk-bench' });
    const character = (await invoke('import_demo_card')).value;
    const small = (await invoke('create_chat', { characterId: character.id })).value.chat.id;
    const big = (await invoke('create_chat', { characterId: character.id })).value.chat.id;
    await invoke('rename_chat', { id: small, title: 'Малый чат' });
    await invoke('rename_chat', { id: big, title: 'Большой чат' });

    // 1,000 messages in one chat, 1,000 chats in the list (998 more, one message each).
    const db = join(data, 'vennic.sqlite3');
    let script = 'BEGIN;\n';
    for (let i = 0; i < 999; i++) {
      const role = i % 2 === 0 ? 'user' : 'assistant';
      const text = role === 'user' ? `Вопрос номер ${i}: что дальше?` : `Ответ ${i}. ${'Длинная фраза о дороге и ветре, **с выделением**. '.repeat(6)}`;
      script += `INSERT INTO messages VALUES (${q(`bm-${i}`)}, ${q(big)}, '${role}', ${q(text)}, '2026-01-01T00:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}.${String(i).padStart(3, '0')}+00:00');\n`;
    }
    for (let i = 0; i < 998; i++) {
      script += `INSERT INTO chats (id, character_id, title, created_at, updated_at) VALUES ('bc-${i}', ${q(character.id)}, 'Чат ${i}', '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00');\n`;
      script += `INSERT INTO messages VALUES ('bcm-${i}', 'bc-${i}', 'assistant', 'Привет из чата ${i}, путник.', '2025-01-01T00:00:00+00:00');\n`;
    }
    sql(db, `${script}COMMIT;\n`);
    await reload();

    // 2. Opening the chat of 1,000 messages (from the sidebar's recent chats).
    const opens = [];
    for (let run = 0; run < RUNS; run++) {
      const ms = await session.execAsync(
        (title) =>
          new Promise((resolve) => {
            const item = Array.from(document.querySelectorAll('.recent-item')).find((b) => b.getAttribute('title') === title);
            const t0 = performance.now();
            item.click();
            const poll = () => {
              const last = document.querySelector('.chat-list .msg[data-message-id="bm-998"]');
              if (last) {
                last.getBoundingClientRect();
                requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
              } else requestAnimationFrame(poll);
            };
            poll();
          }),
        'Большой чат',
      );
      assert.equal(typeof ms.value, 'number', JSON.stringify(ms));
      opens.push(ms.value);
      // Back to the list, and on once it has painted: the next open is timed
      // from a settled window.
      await session.execAsync(
        () =>
          new Promise((resolve) => {
            document.querySelector('.chat-header button')?.click();
            const poll = () =>
              document.querySelector('.chat-item') ? requestAnimationFrame(() => requestAnimationFrame(resolve)) : requestAnimationFrame(poll);
            poll();
          }),
      );
      await sleep(300);
    }

    console.log(`open chat of 1000 messages to last painted: median ${median(opens).toFixed(2)} ms over ${opens.length} runs (target < 300 ms)`);

    // 3. list_chats with 1,000 chats.
    const lists = [];
    let bytes = 0;
    for (let run = 0; run < RUNS * 2; run++) {
      const r = await session.execAsync(async () => {
        const t0 = performance.now();
        const list = await window.__VENNIC__.invoke('list_chats', {});
        const ms = performance.now() - t0;
        return { ms, n: list.length, bytes: new TextEncoder().encode(JSON.stringify(list)).length };
      });
      assert.equal(r.value.n, 1000);
      lists.push(r.value.ms);
      bytes = r.value.bytes;
    }

    console.log(`list_chats with 1000 chats: median ${median(lists).toFixed(2)} ms, payload ${bytes} bytes`);

    // 1. The streamed reply, in the small chat: one paragraph (every delta
    // re-parses the whole text's only block), then in paragraphs.
    for (const paragraphs of [false, true]) {
      model.state.paragraphs = paragraphs;
      const feltP50 = [];
      const feltP95 = [];
      const renderP95 = [];
      const renderP50 = [];
      const frameP95 = [];
      const commits = [];
      let outside = 0;
      let outsideEdges = 0;
      for (let run = 0; run < RUNS; run++) {
        await session.exec(() => {
          Array.from(document.querySelectorAll('.recent-item')).find((b) => b.getAttribute('title') === 'Малый чат')?.click();
          return true;
        });
        await session.waitFor(`function () { return !!document.querySelector('.composer-text'); }`, { what: 'the small chat' });
        const request = model.state.replies.length;
        const r = await session.execAsync(
          (prompt) =>
            new Promise((resolve) => {
              // Each delta reaches the page as its own task: the shell runs one
              // channel message per script, and React renders the row in that
              // task's microtasks. The bridge object is frozen, but the first thing
              // its channel delivery does is test the sequence number with
              // Number.isInteger, which nothing else in the page calls while a
              // reply streams; wrapping it stamps each delta's arrival. The
              // observer below runs at the end of the same task and stamps the end
              // after forcing the row's layout: delivery, render, commit, layout.
              let beat = 0;
              let beating = true;
              const isInteger = Number.isInteger;
              Number.isInteger = (v) => {
                beat = performance.now();
                return isInteger(v);
              };
              const frames = [];
              let lastFrame = null;
              // shown[k]: the frame (ms since the epoch) that first drew delta k;
              // every delta holds one "рекой.", so their count in the row is the
              // number of deltas the frame draws.
              const shown = [];
              const frame = (t) => {
                if (lastFrame !== null) frames.push(t - lastFrame);
                lastFrame = t;
                const text = document.querySelector('.msg-streaming')?.textContent ?? '';
                const count = text.split('рекой.').length - 1;
                while (shown.length < count) shown.push(performance.timeOrigin + t);
                if (beating) requestAnimationFrame(frame);
              };
              const renders = [];
              // Changes outside the streaming row, per commit of the row.
              const outsideByCommit = [];
              let outsideNow = 0;
              const observer = new MutationObserver((records) => {
                for (const rec of records) {
                  const el = rec.target.nodeType === 1 ? rec.target : rec.target.parentElement;
                  if (!el?.closest('.msg-streaming')) outsideNow++;
                }
                const row = document.querySelector('.msg-streaming');
                if (row?.querySelector('.prose') && beat > 0) {
                  row.getBoundingClientRect();
                  renders.push(performance.now() - beat);
                  beat = 0;
                  if (lastFrame === null) requestAnimationFrame(frame);
                  outsideByCommit.push(outsideNow);
                  outsideNow = 0;
                }
              });
              observer.observe(document.querySelector('.chat-list'), { subtree: true, childList: true, characterData: true, attributes: true });
              const field = document.querySelector('.composer-text');
              Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, prompt);
              field.dispatchEvent(new Event('input', { bubbles: true }));
              // The composer's state takes the text first; Enter comes as a separate key press.
              setTimeout(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })), 50);
              let streamed = false;
              const started = performance.now();
              const wait = () => {
                if (document.querySelector('.msg-streaming')) streamed = true;
                const over = performance.now() - started > 25000;
                if ((streamed && !document.querySelector('.msg-streaming')) || over) {
                  observer.disconnect();
                  beating = false;
                  Number.isInteger = isInteger;
                  // The first delta's commit also carries the start of the request
                  // (the user's message, the composer, the disabled row buttons).
                  const during = outsideByCommit.slice(1).reduce((a, b) => a + b, 0);
                  resolve({ renders, frames, shown, during, edges: (outsideByCommit[0] ?? 0) + outsideNow, streamed });
                } else setTimeout(wait, 20);
              };
              setTimeout(wait, 200);
            }),
          PROMPT,
        );
        const { renders, frames, shown, during, edges, streamed } = r.value;
        assert.ok(streamed && renders.length > 0, `a reply streamed (${streamed}, ${renders.length} deltas timed)`);
        // The last deltas may be drawn only with the finished message, after
        // the streaming row is gone: those are not counted.
        const sent = model.state.replies[request] ?? [];
        const felt = shown.map((at, k) => at - sent[k]).filter((x) => Number.isFinite(x));
        assert.ok(felt.length > 300, `deltas seen in frames: ${felt.length}`);
        feltP50.push(pct(felt, 50));
        feltP95.push(pct(felt, 95));
        renderP95.push(pct(renders, 95));
        renderP50.push(pct(renders, 50));
        frameP95.push(pct(frames, 95));
        commits.push(renders.length);
        outside = Math.max(outside, during);
        outsideEdges = Math.max(outsideEdges, edges);
        await session.exec(() => {
          document.querySelector('.chat-header button')?.click();
          return true;
        });
        await sleep(300);
      }

      const f = (x) => x.toFixed(2);
      console.log(
        `stream 8000 chars / 400 deltas at 8 ms, ${paragraphs ? 'in 20 paragraphs' : 'one paragraph'}: ${median(commits)} renders of the streaming row; ` +
          `each delta from its arrival at the back end to the frame that shows it p50 ${f(median(feltP50))} ms, p95 median of runs ${f(median(feltP95))} ms; ` +
          `the page's own work per delta (delivery + render + layout) p50 ${f(median(renderP50))} ms, p95 median of runs ${f(median(renderP95))} ms ` +
          `(target < 16 ms at p95: ${median(renderP95) < 16 ? 'met' : 'MISSED'}); frame interval p95 ${f(median(frameP95))} ms; ` +
          `DOM changes outside the streaming row between its first and last render (max of runs): ${outside}, at the start and end: ${outsideEdges}`,
      );
    }

    // 4. and 5.: memory of the web process and of the UI process.
    const ui = windowPid(driver, BINARY);
    const web = webPid(ui);
    const ceiling = (what, peaks, afters) => {
      const ok = peaks.web.mb < WEB_CEILING_MB && afters.web.mb < WEB_CEILING_MB && peaks.ui.mb < UI_CEILING_MB && afters.ui.mb < UI_CEILING_MB;
      return `${what}: ceiling PSS web ${WEB_CEILING_MB} MB, UI ${UI_CEILING_MB} MB at the highest and after: ${ok ? 'met' : 'MISSED'}`;
    };
    // Runs `act` while both processes are sampled; prints the memory before,
    // at each one's highest and 3 s after.
    const measured = async (what, act) => {
      await sleep(2000);
      const before = { web: pss([web]), ui: pss([ui]) };
      const highestWeb = sampleHighest(() => pss([web]));
      const highestUi = sampleHighest(() => pss([ui]));
      const result = await act();
      const peaks = { web: highestWeb(), ui: highestUi() };
      await sleep(3000);
      const afters = { web: pss([web]), ui: pss([ui]) };
      for (const k of ['web', 'ui']) {
        const name = k === 'web' ? 'web process' : 'UI process';
        console.log(`  ${what}, ${name}: before ${memText(before[k])}; highest ${memText(peaks[k])}; 3 s after ${memText(afters[k])}`);
      }
      console.log(`  ${ceiling(what, peaks, afters)}`);
      return result;
    };

    // 4. The flood, in the small chat; the reply ends at the cap with its note.
    model.state.flood = FLOOD;
    await session.exec(() => {
      Array.from(document.querySelectorAll('.recent-item')).find((b) => b.getAttribute('title') === 'Малый чат')?.click();
      return true;
    });
    await session.waitFor(`function () { return !!document.querySelector('.composer-text'); }`, { what: 'the small chat' });
    const flood = await measured(`flood of ${FLOOD} one-word deltas in one paragraph`, async () => {
      const t0 = Date.now();
      await session.exec(() => {
        const field = document.querySelector('.composer-text');
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, 'Говори без остановки');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        setTimeout(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })), 50);
        return true;
      });
      await session.waitFor(`function () { return !!document.querySelector('.msg-streaming'); }`, { what: 'the flood to stream', timeout: 60000 });
      const streaming = Date.now() - t0;
      await session.waitFor(`function () { return !document.querySelector('.msg-streaming'); }`, { what: 'the flood to end', timeout: 400000 });
      return { streaming, done: Date.now() - t0 };
    });
    model.state.flood = 0;
    console.log(`flood of ${FLOOD} one-word deltas in one paragraph: streaming row after ${flood.streaming} ms, reply ended after ${flood.done} ms`);
    await session.exec(() => {
      document.querySelector('.chat-header button')?.click();
      return true;
    });

    // 5. The hostile first messages, each a card opened from the library.
    const hostile = [
      ['"- "×10000', '- '.repeat(10000) + 'x'],
      ['"- "×3000', '- '.repeat(3000) + 'x'],
      ['"> "×6000', '> '.repeat(6000) + 'x'],
      ['"> "×12000', '> '.repeat(12000) + 'x'],
      ['"> "×50000', '> '.repeat(50000) + 'x'],
      ['brackets', '['.repeat(8000) + 'x' + '](y)'.repeat(8000)],
      ['emphasis', '*a'.repeat(16000) + '*'.repeat(16000)],
    ];
    const files = mkdtempSync(join(tmpdir(), 'vennic-bench-cards-'));
    for (const [i, [, text]] of hostile.entries()) {
      const name = `Опасная ${i + 1}`;
      const file = join(files, `hostile-${i}.png`);
      const card = { spec: 'chara_card_v2', spec_version: '2.0', data: { name, description: 'Карточка для замера.', personality: '', scenario: '', first_mes: text, mes_example: '', creator_notes: '', system_prompt: '', post_history_instructions: '', alternate_greetings: [], tags: [], creator: '', character_version: '', extensions: {} } };
      writeFileSync(file, makeCardPng(card));
      const outcome = (await invoke('import_cards', { paths: [file] })).value[0];
      assert.ok(outcome.character, JSON.stringify(outcome));
    }
    const toLibrary = async () => {
      await session.exec(() => {
        Array.from(document.querySelectorAll('.sidebar button')).find((b) => b.textContent.includes('Персонажи'))?.click();
        return true;
      });
      await session.waitFor(`function () { return document.querySelectorAll('.character-tile-main').length >= ${hostile.length + 1}; }`, { what: 'the library' });
    };
    for (const [i, [label, text]] of hostile.entries()) {
      await toLibrary();
      const name = `Опасная ${i + 1}`;
      const tail = text.slice(-12);
      const drawn = await measured(`card ${label} opened`, async () => {
        const r = await session.execAsync(
          (name, tail) =>
            new Promise((resolve) => {
              const tile = Array.from(document.querySelectorAll('.character-tile-main')).find((t) => t.textContent.includes(name));
              const t0 = performance.now();
              tile.click();
              const poll = () => {
                const view = document.querySelector('.character-view');
                if (view && view.textContent.includes(tail)) requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
                else if (performance.now() - t0 > 60000) resolve(null);
                else requestAnimationFrame(poll);
              };
              poll();
            }),
          name,
          tail,
        );
        return r.value;
      });
      console.log(`card ${label} (${text.length} characters) opened to its first message drawn: ${drawn === null ? 'not within 60 s' : ms(drawn)} (bound 1 s: ${drawn !== null && drawn < 1000 ? 'met' : 'MISSED'})`);
    }
  } finally {
    await session.end();
    driver.stop();
    model.server.close();
  }
}

await main();
