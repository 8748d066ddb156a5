// Benchmarks of the character library and the character page in the real
// window (run by bench/ui/run.sh):
// - grid paint: from asking for the library screen (back from a character)
//   to the frame after 2,000 tiles are in the page;
// - keystroke to frame: from a real key press in the search field (xdotool)
//   to the second animation frame after its input event, and to the second
//   after the grid changed for it, 2,000 characters;
// - a 1 MB description: opening the character page, and opening the block
//   that holds the description, each to the frame after it is drawn;
// - 200 KB of text with 5,000 unclosed tags drawn as the description.
// Each line prints the median, the lowest and the highest of its samples.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sleep } from '../../e2e/lib/webdriver.mjs';
import { openBenchWindow } from './window.mjs';
import { makeCardPng } from '../../e2e/lib/png.mjs';

const BINARY = process.env.VENNIC_BENCH_BINARY;
const WORK = process.env.VENNIC_BENCH_WORK;
if (!BINARY || !WORK) throw new Error('run through bench/ui/run.sh');

const CHARACTERS = 2000;
const WORDS = 'amber ancient ashen autumn azure bitter blazing bold brave bright broken calm careful clever cold crimson cunning dark dawn deep distant dreaming dusk eager echo elder ember emerald faint fearless fierce forest frozen gentle ghost gilded glass golden'.split(' ');

function words(n, seed) {
  let s = seed;
  const out = [];
  for (let i = 0; i < n; i++) {
    s = (s * 1103515245 + 12345) % 2147483648;
    out.push(WORDS[s % WORDS.length]);
  }
  return out.join(' ');
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function report(name, samples, target) {
  const m = median(samples);
  const verdict = target === undefined ? '' : m < target ? `  (target < ${target} ms: met)` : `  (target < ${target} ms: MISSED)`;
  console.log(
    `${name}: median ${m.toFixed(1)} ms, min ${Math.min(...samples).toFixed(1)}, max ${Math.max(...samples).toFixed(1)}, n=${samples.length}${verdict}`,
  );
}

function card(name, extra = {}) {
  return {
    spec: 'chara_card_v2',
    spec_version: '2.0',
    data: {
      name,
      description: words(40, name.length),
      personality: 'Calm.',
      scenario: words(20, 7),
      first_mes: words(30, 3),
      tags: [WORDS[name.length % WORDS.length], 'bench'],
      extensions: {},
      ...extra,
    },
  };
}

const files = join(WORK, 'cards');
mkdirSync(files, { recursive: true });
const paths = [];
for (let i = 0; i < CHARACTERS; i++) {
  const path = join(files, `c${i}.png`);
  const hue = (i * 37) % 255;
  writeFileSync(path, makeCardPng(card(`Bench ${String(i).padStart(4, '0')} ${WORDS[i % WORDS.length]}`), {
    width: 96,
    height: 128,
    colour: (x, y) => [hue, (x * 2 + i) % 255, (y * 2) % 255],
  }));
  paths.push(path);
}
const bigPath = join(files, 'big.png');
let big = '';
for (let p = 0; big.length < 1_000_000; p++) big += `## Part ${p}\n\n${words(120, p)} *${words(6, p + 1)}* **${words(4, p + 2)}**\n\n`;
writeFileSync(bigPath, makeCardPng(card('Zz Big Description', { description: big })));
const hostilePath = join(files, 'hostile.png');
let hostile = '';
while (hostile.length < 200_000) hostile += '<details open><video src="/v.mp4"><summary>s<img alt=""> ';
writeFileSync(hostilePath, makeCardPng(card('Zz Hostile Tags', { description: hostile })));

const { session, exec, execAsync, close } = await openBenchWindow(BINARY, join(WORK, 'data'));
try {
  for (let i = 0; i < paths.length; i += 250) {
    await execAsync((p) => window.__VENNIC__.invoke('import_cards', { paths: p }), paths.slice(i, i + 250));
  }
  await execAsync((p) => window.__VENNIC__.invoke('import_cards', { paths: p }), [bigPath, hostilePath]);
  await exec(() => {
    location.reload();
    return true;
  });
  await sleep(1000);
  // The grid mounts only the rows near the viewport; the header counts them all.
  await session.waitFor(
    `function () { const n = document.querySelector('.library-header .view-count'); return !!n && n.textContent === '${CHARACTERS + 2}' && !!document.querySelector('.library-grid .character-tile'); }`,
    { what: 'the grid', timeout: 120000 },
  );

  // In-page helpers: the frame after a condition holds.
  await exec(() => {
    window.__bench = {
      frames: (n) =>
        new Promise((resolve) => {
          const step = () => (n-- <= 0 ? resolve() : requestAnimationFrame(step));
          requestAnimationFrame(step);
        }),
      until: (test) =>
        new Promise((resolve) => {
          const poll = () => (test() ? resolve() : requestAnimationFrame(poll));
          poll();
        }),
      open(name) {
        [...document.querySelectorAll('.character-tile-main')].find((t) => t.textContent.includes(name)).click();
      },
      back() {
        [...document.querySelectorAll('.character-header button')].find((b) => b.title === 'Назад').click();
      },
    };
    return true;
  });

  // Grid paint.
  const grid = [];
  for (let i = 0; i < 8; i++) {
    await execAsync(async () => {
      window.__bench.open('Bench 1999');
      await window.__bench.until(() => !!document.querySelector('.character-view'));
    });
    grid.push(
      await execAsync(async () => {
        const t0 = performance.now();
        window.__bench.back();
        await window.__bench.until(() => !!document.querySelector('.library-grid .character-tile'));
        await window.__bench.frames(1);
        return performance.now() - t0;
      }),
    );
  }
  report(`library grid paint (${CHARACTERS} characters)`, grid);
  console.log(`  tiles in the page after the paint: ${await exec(() => document.querySelectorAll('.character-tile').length)}`);

  // Scrolling a screen at a time (20 screens), then to the end: each step to
  // the frame after it. The grid keeps its whole height, and the oldest
  // character (imported first) is the last tile.
  const scroll = await execAsync(async () => {
    const body = document.querySelector('.library-body');
    const steps = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      body.scrollTop += body.clientHeight;
      await window.__bench.frames(1);
      steps.push(performance.now() - t0);
    }
    body.scrollTop = body.scrollHeight;
    await window.__bench.frames(3);
    const names = [...document.querySelectorAll('.character-tile-name')].map((n) => n.textContent);
    const height = body.scrollHeight;
    body.scrollTop = 0;
    await window.__bench.frames(3);
    return { steps, last: names.at(-1), height, create: !!document.querySelector('.create-tile') };
  });
  if (!scroll.last.startsWith('Bench 0000') || !scroll.create) throw new Error(`scrolled grid: ${JSON.stringify(scroll)}`);
  report(`library scroll by one screen to frame (grid ${scroll.height} px high)`, scroll.steps);

  // Keystroke to frame, with real key presses: to the next frame, and, for
  // the keystrokes that change which tiles show, to the frame after the grid
  // took the change (the grid may follow the field a frame later).
  await exec(() => {
    const input = document.querySelector('.library-search input');
    window.__keys = [];
    window.__gridKeys = [];
    let pending = null;
    new MutationObserver(() => {
      if (pending === null) return;
      const stamp = pending;
      pending = null;
      requestAnimationFrame(() => requestAnimationFrame(() => window.__gridKeys.push(performance.now() - stamp)));
    }).observe(document.querySelector('.library-body'), { childList: true, subtree: true });
    input.addEventListener('input', (event) => {
      const stamp = event.timeStamp;
      pending = stamp;
      requestAnimationFrame(() => requestAnimationFrame(() => window.__keys.push(performance.now() - stamp)));
    });
    input.focus();
    return true;
  });
  const win = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vennic$'], { encoding: 'utf8' }).trim().split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', win]);
  for (const word of ['bench', 'amber', 'forest 1', 'zz']) {
    execFileSync('xdotool', ['type', '--delay', '180', word]);
    await sleep(300);
    for (let i = 0; i < word.length; i++) {
      execFileSync('xdotool', ['key', 'BackSpace']);
      await sleep(180);
    }
    await sleep(300);
  }
  const keys = await exec(() => window.__keys);
  report(`search keystroke to frame (${CHARACTERS} characters)`, keys, 50);
  const gridKeys = await exec(() => window.__gridKeys);
  report(`search keystroke to the frame with the grid changed (${CHARACTERS} characters)`, gridKeys, 50);

  // The 1 MB description, then the hostile text.
  for (const [label, name] of [
    ['character page, 1 MB description', 'Zz Big Description'],
    ['character page, 200 KB with 5,000 unclosed tags', 'Zz Hostile Tags'],
  ]) {
    const opened = [];
    const more = [];
    for (let i = 0; i < 5; i++) {
      opened.push(
        await execAsync(async (name) => {
          const t0 = performance.now();
          window.__bench.open(name);
          await window.__bench.until(() => !!document.querySelector('.character-more-toggle'));
          await window.__bench.frames(1);
          return performance.now() - t0;
        }, name),
      );
      more.push(
        await execAsync(async () => {
          const t0 = performance.now();
          document.querySelector('.character-more-toggle').click();
          await window.__bench.until(() => !!document.querySelector('.character-more-body .prose'));
          await window.__bench.frames(1);
          return performance.now() - t0;
        }),
      );
      await execAsync(async () => {
        window.__bench.back();
        await window.__bench.until(() => !!document.querySelector('.library-grid'));
      });
    }
    report(`${label}: open to painted`, opened);
    report(`${label}: "Дополнительно" to painted`, more);
  }
} finally {
  await close();
}
