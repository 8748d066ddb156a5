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
  const piece = 'Слова льются рекой. '; // 20 characters
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      let i = 0;
      const next = () => {
        if (i >= 400) return res.end('data: [DONE]\n\n');
        i++;
        res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`);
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
      await session.exec(() => {
        document.querySelector('.sidebar button[title], .sidebar .nav button')?.click();
        return true;
      });
      await session.execAsync((id) => window.__VENNIC__.invoke('get_chat', { id }), big); // warm the command path
      const ms = await session.execAsync(
        (title) =>
          new Promise((resolve) => {
            const item = Array.from(document.querySelectorAll('.recent-item')).find((b) => b.getAttribute('title') === title);
            const t0 = performance.now();
            item.click();
            const poll = () => {
              const rows = document.querySelectorAll('.chat-list .msg');
              if (rows.length >= 1000) {
                rows[rows.length - 1].getBoundingClientRect();
                requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
              } else requestAnimationFrame(poll);
            };
            poll();
          }),
        character.name,
      );
      opens.push(ms.value);
      await session.exec(() => {
        document.querySelector('.chat-header button')?.click();
        return true;
      });
      await sleep(200);
    }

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

    // 1. The streamed reply, in the small chat.
    const p95s = [];
    const p50s = [];
    let outside = 0;
    for (let run = 0; run < RUNS; run++) {
      await session.exec(() => {
        Array.from(document.querySelectorAll('.recent-item')).at(-1)?.click();
        return true;
      });
      await session.waitFor(`function () { return !!document.querySelector('.composer-text'); }`, { what: 'the small chat' });
      const r = await session.execAsync(
        () =>
          new Promise((resolve) => {
            const internal = window.__VENNIC_INTERNAL__;
            const original = internal.channelMessage;
            const times = [];
            let outsideRow = 0;
            let pending = null;
            const observer = new MutationObserver((records) => {
              for (const rec of records) {
                const el = rec.target.nodeType === 1 ? rec.target : rec.target.parentElement;
                if (!el?.closest('.msg-streaming')) outsideRow++;
              }
              if (pending !== null) {
                document.querySelector('.msg-streaming')?.getBoundingClientRect();
                times.push(performance.now() - pending);
                pending = null;
              }
            });
            observer.observe(document.querySelector('.chat-list'), { subtree: true, childList: true, characterData: true, attributes: true });
            internal.channelMessage = (id, seq, message) => {
              if (message && message.type === 'delta') pending = performance.now();
              return original.call(internal, id, seq, message);
            };
            const field = document.querySelector('.composer-text');
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, 'Расскажи длинную историю');
            field.dispatchEvent(new Event('input', { bubbles: true }));
            field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
            const wait = () => {
              if (times.length > 0 && !document.querySelector('.msg-streaming')) {
                observer.disconnect();
                internal.channelMessage = original;
                resolve({ times, outsideRow });
              } else setTimeout(wait, 50);
            };
            setTimeout(wait, 200);
          }),
      );
      const { times, outsideRow } = r.value;
      p50s.push(pct(times, 50));
      p95s.push(pct(times, 95));
      outside = Math.max(outside, outsideRow);
      await session.exec(() => {
        document.querySelector('.chat-header button')?.click();
        return true;
      });
      await sleep(300);
    }

    const f = (x) => x.toFixed(2);
    console.log(`stream 8000 chars / 400 deltas: per-delta p50 median ${f(median(p50s))} ms, p95 median ${f(median(p95s))} ms (target p95 < 16 ms); DOM changes outside the streaming row during a stream (max of runs): ${outside}`);
    console.log(`open chat of 1000 messages to last painted: median ${f(median(opens))} ms over ${opens.length} runs (target < 300 ms)`);
    console.log(`list_chats with 1000 chats: median ${f(median(lists))} ms, payload ${bytes} bytes`);
  } finally {
    await session.end();
    driver.stop();
    model.server.close();
  }
}

await main();
