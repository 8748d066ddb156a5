// What the benchmarks read of a process from /proc: resident and peak
// size, processor time, the process tree, and PSS and USS (private memory,
// Private_Clean + Private_Dirty) from smaps_rollup, since PSS moves with
// whatever else maps the same libraries.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';

const statusKb = (pid, key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
// Resident size and its peak (VmHWM) in MB.
export const rss = (pid) => statusKb(pid, 'VmRSS') / 1024;
export const peak = (pid) => statusKb(pid, 'VmHWM') / 1024;
// Sets the peak back to the resident size.
export const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');
// Processor time of a process, every thread, in ms (clock ticks of 10 ms).
export const cpuMs = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12])) * 10;
};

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
export function descendants(pid, map = children()) {
  const out = [];
  for (const c of map.get(pid) ?? []) out.push(c, ...descendants(c, map));
  return out;
}
const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

// The program `binary` started by a WebDriver driver (the UI process).
export function windowPid(driver, binary) {
  const pid = descendants(driver.proc.pid).find((p) => {
    try {
      return readlinkSync(`/proc/${p}/exe`) === binary;
    } catch {
      return false;
    }
  });
  assert.ok(pid, 'the program under the driver');
  return pid;
}
// The web process (the page's) of the UI process `pid`.
export function webPid(pid) {
  const web = descendants(pid).find((p) => {
    try {
      return comm(p).startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  assert.ok(web, 'the web process of the window');
  return web;
}

// The PSS and USS of the processes in MB, and each one's share ("name PSS/USS").
export function pss(pids) {
  let kb = 0;
  let ukb = 0;
  const parts = [];
  for (const p of pids) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const field = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
      const own = field('Pss');
      const priv = field('Private_Clean') + field('Private_Dirty');
      kb += own;
      ukb += priv;
      parts.push(`${comm(p)} ${(own / 1024).toFixed(0)}/${(priv / 1024).toFixed(0)}`);
    } catch {}
  }
  return { mb: kb / 1024, uss: ukb / 1024, parts: parts.join(', ') };
}
export const memText = (m) => `PSS ${m.mb.toFixed(0)} MB, USS ${m.uss.toFixed(0)} MB (PSS/USS: ${m.parts})`;

// Samples `read()` every `everyMs` until `stop()` is called, keeping the
// sample with the highest `key` (PSS by default); stop() answers it.
export function sampleHighest(read, { everyMs = 50, key = (m) => m.mb } = {}) {
  let top = read();
  const timer = setInterval(() => {
    const m = read();
    if (key(m) > key(top)) top = m;
  }, everyMs);
  return () => {
    clearInterval(timer);
    const m = read();
    return key(m) > key(top) ? m : top;
  };
}
