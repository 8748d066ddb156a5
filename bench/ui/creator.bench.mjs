// Benchmark of the creator wizard in the real window (run by bench/ui/run.sh):
// keystroke to frame while typing in the wizard with a photo in its stored
// draft. The draft is written 250 ms after the last change, so typing at a
// changing pace makes writes land both between and on key presses; the 95th
// percentile shows what a write costs the keystroke it meets.
// - keystroke to paint: from the key's keydown (a real key press through
//   xdotool) to the end of the first paint after its input event (a message
//   posted from the next animation frame callback);
// - keystroke to the end of the page's work: keydown to a task queued from
//   the input event (React has rendered and committed by then);
// - draft write: the time one localStorage write of the draft takes.
// Each line prints the median, the 95th percentile and the extremes.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { sleep } from '../../e2e/lib/webdriver.mjs';
import { openBenchWindow } from './window.mjs';

const BINARY = process.env.VENNIC_BENCH_BINARY;
const WORK = process.env.VENNIC_BENCH_WORK;
if (!BINARY || !WORK) throw new Error('run through bench/ui/run.sh');

const DRAFT_KEY = 'vennic:creator-draft:v1';
const KEYS = 160;

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function report(name, samples, target) {
  const p95 = percentile(samples, 95);
  const verdict = target === undefined ? '' : p95 < target ? `  (target p95 < ${target} ms: met)` : `  (target p95 < ${target} ms: MISSED)`;
  console.log(
    `${name}: median ${percentile(samples, 50).toFixed(1)} ms, p95 ${p95.toFixed(1)}, min ${Math.min(...samples).toFixed(1)}, max ${Math.max(...samples).toFixed(1)}, n=${samples.length}${verdict}`,
  );
}

// A steady pseudo-random sequence, so every run types at the same pace.
let seed = 7;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

const { session, exec, execAsync, close } = await openBenchWindow(BINARY, join(WORK, 'creator-data'));
try {
  // A draft at step 1 with a cropped photo as the crop dialog makes it: a
  // 768x1024 JPEG of a detailed picture (gradients and grain).
  const photoBytes = await exec((key) => {
    const canvas = document.createElement('canvas');
    canvas.width = 768;
    canvas.height = 1024;
    const ctx = canvas.getContext('2d');
    const image = ctx.createImageData(768, 1024);
    let s = 11;
    for (let y = 0; y < 1024; y++) {
      for (let x = 0; x < 768; x++) {
        s = (s * 1103515245 + 12345) % 2147483648;
        const grain = (s >> 16) % 48;
        const at = (y * 768 + x) * 4;
        image.data[at] = (120 + (x >> 3) + grain) & 255;
        image.data[at + 1] = (90 + (y >> 3) + grain) & 255;
        image.data[at + 2] = (160 + ((x + y) >> 4) - grain) & 255;
        image.data[at + 3] = 255;
      }
    }
    ctx.putImageData(image, 0, 0);
    const url = canvas.toDataURL('image/jpeg', 0.92);
    const draft = {
      step: 1,
      image: url,
      analysis: { appearance: 'Рыжие волосы до плеч, веснушки.', clothing: 'Зелёный свитер.', age: 27 },
      name: 'Мира',
      age: 27,
      nsfw: false,
      gender: 'female',
      brief: '',
      relationHer: '',
      relationUser: '',
      maritalStatus: '',
      storyDirection: 'any',
      situations: [],
      situation: '',
      characterDirection: 'any',
      personalities: [],
      selectedPersonality: null,
      final: null,
    };
    localStorage.setItem(key, JSON.stringify(draft));
    return url.length;
  }, DRAFT_KEY);
  const typeInWizard = async (label) => {
    await exec(() => {
      location.reload();
      return true;
    });
    await sleep(1000);
    await session.waitFor(`function () { return !!document.querySelector('.library-view'); }`, { what: 'the library', timeout: 30000 });
    await exec(() => {
      [...document.querySelectorAll('.library-header button')].find((b) => b.textContent.trim() === 'Создать').click();
      return true;
    });
    await session.waitFor(`function () { return !!document.querySelector('#wizard-brief'); }`, { what: 'the wizard' });
    await sleep(500);
    await exec(() => {
      window.__keys = [];
      window.__writes = [];
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        const t0 = performance.now();
        const r = setItem.call(this, key, value);
        window.__writes.push(performance.now() - t0);
        return r;
      };
      const stringify = JSON.stringify;
      window.__stringify = [];
      JSON.stringify = function (...args) {
        const t0 = performance.now();
        const r = stringify.apply(this, args);
        if (r && r.length > 10000) window.__stringify.push(performance.now() - t0);
        return r;
      };
      const field = document.querySelector('#wizard-brief');
      let down = null;
      window.__script = [];
      // The page's own work for a key ends before a task queued from its
      // input event runs; the frame that shows the key is painted right
      // after the animation frame callbacks that follow, so a message posted
      // from one arrives once that paint is done.
      const after = (fn) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = fn;
        channel.port2.postMessage(0);
      };
      field.addEventListener('keydown', (event) => (down = event.timeStamp));
      field.addEventListener('input', () => {
        const stamp = down;
        after(() => window.__script.push(performance.now() - stamp));
        requestAnimationFrame(() => after(() => window.__keys.push(performance.now() - stamp)));
      });
      field.focus();
      return true;
    });
    const win = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vennic$'], { encoding: 'utf8' }).trim().split('\n')[0];
    execFileSync('xdotool', ['windowactivate', '--sync', win]);
    await sleep(300);
    // The first key after the activation also pays for focusing the window.
    execFileSync('xdotool', ['key', 'space']);
    await sleep(2500);
    await exec(() => {
      window.__keys = [];
      window.__writes = [];
      window.__stringify = [];
      window.__script = [];
      return true;
    });
    const text = 'tikhaya bibliotekarsha pishet zhestokie romany ';
    seed = 7;
    for (let i = 0; i < KEYS; i++) {
      const ch = text[i % text.length];
      execFileSync('xdotool', ['key', ch === ' ' ? 'space' : ch]);
      // 60-420 ms between keys: some writes fall between keys, some on them.
      await sleep(60 + Math.floor(random() * 360));
    }
    await sleep(600);
    const keys = await exec(() => window.__keys);
    const writes = await exec(() => window.__writes);
    const stringify = await exec(() => window.__stringify);
    const script = await exec(() => window.__script);
    const stored = await exec((key) => localStorage.getItem(key).length, DRAFT_KEY);
    console.log(`${label}: stored draft ${(stored / 1024).toFixed(0)} KB`);
    report(`wizard keystroke to paint, ${label}`, keys, 50);
    report(`  keystroke to the end of the page's work, ${label}`, script);
    if (writes.length) report(`  draft write (localStorage.setItem), ${label}`, writes);
    if (stringify.length) report(`  draft serialisation (JSON.stringify), ${label}`, stringify);
  };

  console.log(`photo: ${(photoBytes / 1024).toFixed(0)} KB as a data URL`);
  await typeInWizard('photo in the draft');
  await exec((key) => {
    const draft = JSON.parse(localStorage.getItem(key));
    localStorage.setItem(key, JSON.stringify({ ...draft, image: null, brief: '' }));
    return true;
  }, DRAFT_KEY);
  await typeInWizard('no photo (baseline)');
} finally {
  await close();
}
