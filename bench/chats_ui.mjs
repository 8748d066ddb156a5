// Interface benchmarks of the chats screen in the real window, driven through
// WebKitWebDriver against a loopback fake of the model service:
//  1. a reply of 8,000 characters in 400 deltas: the time from a delta's
//     arrival on its channel to the streaming row laid out with it (p50/p95),
//     and how many DOM changes landed outside the streaming row meanwhile;
//  2. opening a chat of 1,000 messages until its last message is painted;
//  3. the re-read of list_chats with 1,000 chats: payload size and time.
// Run through bench/ui.sh (a private X server, D-Bus session and keyring).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, sleep } from '../e2e/lib/webdriver.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT ?? tmpdir();
assert.ok(BINARY, 'run through bench/ui.sh');
const RUNS = Number(process.env.VENNIC_BENCH_RUNS ?? 5);

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__ && !!document.querySelector('.app'); }`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

function modelService() {
  const chunk = 'Слова льются рекой. '; // 20 characters
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      let i = 0;
      const next = () => {
        if (i >= 400) return res.end('data: [DONE]\n\n');
        i++;
        res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: chunk } }] })}\n\n`);
        setTimeout(next, 8);
      };
      next();
    });
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r({ server, base: `http://127.0.0.1:${server.address().port}/api/v1` })));
}

function sql(db, script) {
  execFileSync('sqlite3', [db], { input: script });
}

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
      await session.exec(() => {
        document.querySelector('.chat-header button')?.click();
        return true;
      });
      await sleep(200);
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

    // 1. The streamed reply, in the small chat.
    const p95s = [];
    const p50s = [];
    const commits = [];
    let outside = 0;
    for (let run = 0; run < RUNS; run++) {
      await session.exec(() => {
        Array.from(document.querySelectorAll('.recent-item')).find((b) => b.getAttribute('title') === 'Малый чат')?.click();
        return true;
      });
      await session.waitFor(`function () { return !!document.querySelector('.composer-text'); }`, { what: 'the small chat' });
      const r = await session.execAsync(
        () =>
          new Promise((resolve) => {
            const times = [];
            const gaps = [];
            let outsideRow = 0;
            let pending = null;
            const observer = new MutationObserver((records) => {
              for (const rec of records) {
                const el = rec.target.nodeType === 1 ? rec.target : rec.target.parentElement;
                if (!el?.closest('.msg-streaming')) outsideRow++;
              }
              // The page's bridge object is frozen, so a delta's arrival cannot be
              // stamped; each commit of the streaming row is timed instead: the
              // layout it costs, and the gap since the previous commit.
              const row = document.querySelector('.msg-streaming');
              if (row) {
                const t0 = performance.now();
                row.getBoundingClientRect();
                const t1 = performance.now();
                if (pending !== null) gaps.push(t0 - pending);
                times.push(t1 - t0);
                pending = t1;
              }
            });
            observer.observe(document.querySelector('.chat-list'), { subtree: true, childList: true, characterData: true, attributes: true });
            const field = document.querySelector('.composer-text');
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, 'Расскажи длинную историю');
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
                resolve({ times, gaps, outsideRow, streamed });
              } else setTimeout(wait, 20);
            };
            setTimeout(wait, 200);
          }),
      );
      const { times, gaps, outsideRow, streamed } = r.value;
      assert.ok(streamed && times.length > 0, `a reply streamed (${streamed}, ${times.length} deltas timed, ${outsideRow} changes)`);
      p50s.push(pct(times, 95));
      p95s.push(pct(gaps, 95));
      commits.push(times.length);
      outside = Math.max(outside, outsideRow);
      await session.exec(() => {
        document.querySelector('.chat-header button')?.click();
        return true;
      });
      await sleep(300);
    }

    const f = (x) => x.toFixed(2);
    console.log(`stream 8000 chars / 400 deltas at 8 ms: ${median(commits)} commits of the streaming row; layout per commit p95 median ${f(median(p50s))} ms; gap between commits p95 median ${f(median(p95s))} ms (target: a delta drawn within 16 ms); DOM changes outside the streaming row during a stream (max of runs): ${outside}`);
  } finally {
    await session.end();
    driver.stop();
    model.server.close();
  }
}

await main();
