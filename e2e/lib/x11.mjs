// X11 helpers for the end-to-end tests: xdotool, window lookup, screenshots
// of one window as the X server shows it, and window properties.
import { execFileSync } from 'node:child_process';
import { sleep } from './webdriver.mjs';

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
}

/** The id of the last visible window whose name is exactly `name`. */
export async function findWindow(name, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
      if (ids.length) return ids[ids.length - 1];
    } catch {}
    await sleep(100);
  }
  throw new Error(`no window named ${name}`);
}

/** Waits until no visible window's name is exactly `name`. */
export async function windowGone(name, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    let ids = [];
    try {
      ids = xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
    } catch {}
    if (ids.length === 0) return;
    if (Date.now() > end) throw new Error(`a window named ${name} is still there`);
    await sleep(100);
  }
}

/** {x, y, width, height} of a window on the screen. */
export function windowGeometry(id) {
  const g = xdotool('getwindowgeometry', id);
  const [, x, y] = g.match(/Position: (-?\d+),(-?\d+)/).map(Number);
  const [, width, height] = g.match(/Geometry: (\d+)x(\d+)/).map(Number);
  return { x, y, width, height };
}

/** Saves what the X server shows of the window's contents to `file` (PNG). */
export function screenshotWindow(id, file) {
  execFileSync('import', ['-window', id, file]);
}

/** One property of a window as xprop prints it ("" when not set). */
export function windowProperty(id, name) {
  try {
    return execFileSync('xprop', ['-id', id, name], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

/**
 * Answers the native question box titled `title` with its confirming button
 * (`confirm`) or with the safe one, which has the focus when the box opens;
 * resolves once the box is gone.
 */
export async function answerNative(title, confirm) {
  const id = await findWindow(title);
  xdotool('windowactivate', '--sync', id);
  if (confirm) xdotool('key', 'Tab');
  xdotool('key', 'space');
  const shown = () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${title}$`) !== '';
    } catch {
      return false;
    }
  };
  const end = Date.now() + 5000;
  while (shown() && Date.now() < end) await sleep(100);
  if (shown()) throw new Error(`the box ${title} stayed open`);
}
