// A small WebDriver client over Node's fetch: just what the end-to-end
// tests use of WebKitWebDriver (sessions, scripts, window rectangles,
// screenshots). Every request goes to the driver on 127.0.0.1.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { openSync } from 'node:fs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export class Driver {
  static async start({ logFile, env } = {}) {
    const port = await freePort();
    const out = logFile ? openSync(logFile, 'a') : 'ignore';
    const proc = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=local'], {
      stdio: ['ignore', out, out],
      env: { ...process.env, ...(env || {}) },
    });
    const driver = new Driver(`http://127.0.0.1:${port}`, proc);
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${driver.base}/status`);
        if (r.ok) return driver;
      } catch {}
      await sleep(100);
    }
    proc.kill();
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
  }

  async request(method, path, body) {
    const r = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok) {
      const e = new Error(`${method} ${path}: ${json.value && json.value.error}: ${json.value && json.value.message}`);
      e.webdriver = json.value;
      throw e;
    }
    return json.value;
  }

  async newSession(binary, args = ['--automation']) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(this, value.sessionId);
  }

  stop() {
    this.proc.kill('SIGTERM');
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  req(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  // Runs `fn` (a function's source) in the page and answers its value.
  exec(fn, ...args) {
    return this.req('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  // Runs an async function in the page and answers what its promise
  // resolves with; a rejection comes back as {rejected: text}.
  execAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((v) => done({ value: v === undefined ? null : v }), (e) => done({ rejected: typeof e === 'string' ? e : String(e && e.message || e) }));`;
    return this.req('POST', '/execute/async', { script, args });
  }

  async waitFor(fn, { timeout = 15000, what = 'condition' } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.exec(fn);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (last: ${last})`);
  }

  rect() {
    return this.req('GET', '/window/rect');
  }

  setRect(rect) {
    return this.req('POST', '/window/rect', rect);
  }

  async end() {
    try {
      await this.req('DELETE', '');
    } catch {
      // The app exits with its window; the driver may answer that the
      // window is gone.
    }
  }
}

export { sleep };
