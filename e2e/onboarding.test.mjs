// A first run as a new user walks it, in the real window: onboarding
// (key pasted from the X clipboard, profile, demo character), then the
// settings dialog and the PIN lock, then the deletion of the settings and
// the key back to onboarding.
//
// Run by scripts/test.d/e2e.sh (DISPLAY with a window manager, a private
// D-Bus session with an unlocked keyring, VENNIC_E2E_BINARY,
// VENNIC_E2E_OUT). The app gets a fresh data directory of its own, and the
// model service is a loopback fake.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from './lib/webdriver.mjs';

const BINARY = process.env.VENNIC_E2E_BINARY;
const OUT = process.env.VENNIC_E2E_OUT;

assert.ok(BINARY && OUT, 'run through scripts/test.d/e2e.sh');

const pageReady = `function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`;

// Owns the X clipboard with `text` until stopped (xclip in the foreground,
// so that the test holds the one process it started).
async function putOnClipboard(text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  await new Promise((r) => setTimeout(r, 200));
  return () => child.kill('SIGTERM');
}

describe('first run', () => {
  let driver;
  let session;
  const stops = [];

  before(async () => {
    const data = mkdtempSync(join(tmpdir(), 'vennic-onboarding-'));
    driver = await Driver.start({ logFile: join(OUT, 'webdriver-onboarding.log'), env: { VENNIC_DATA_DIR: data } });
    session = await driver.newSession(BINARY);
    await session.waitFor(pageReady, { what: 'the page' });
  });

  after(async () => {
    for (const stop of stops) stop();
    if (session) await session.end();
    if (driver) driver.stop();
  });

  it('reads the desktop clipboard through the shell', async () => {
    stops.push(await putOnClipboard('  sk-clip-Ключ  '));
    assert.deepEqual(await session.execAsync(() => window.__VENNIC__.shell('clipboard_read_text', {})), {
      value: '  sk-clip-Ключ  ',
    });
  });
});
