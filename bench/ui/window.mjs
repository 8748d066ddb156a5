// The interface benchmarks' window: the program under WebKitWebDriver over
// its own data folder, the page loaded and a key stored (so the interface
// boots past onboarding), with page helpers whose rejections throw.
import { Driver } from '../../e2e/lib/webdriver.mjs';

/**
 * Opens the window over `dataDir`. Answers {driver, session, exec,
 * execAsync, close}; `close` ends the session and stops the driver.
 */
export async function openBenchWindow(binary, dataDir) {
  const driver = await Driver.start({ env: { VENNIC_DATA_DIR: dataDir } });
  const session = await driver.newSession(binary);
  const exec = (fn, ...args) => session.exec(fn, ...args);
  const execAsync = async (fn, ...args) => {
    const r = await session.execAsync(fn, ...args);
    if ('rejected' in r) throw new Error(r.rejected);
    return r.value;
  };
  const close = async () => {
    await session.end();
    driver.stop();
  };
  try {
    await session.waitFor(`function () { return document.readyState === 'complete' && !!window.__VENNIC__; }`, { what: 'the page' });
    await execAsync(() => window.__VENNIC__.invoke('set_api_key', { key: 'sk-bench' }));
  } catch (e) {
    await close();
    throw e;
  }
  return { driver, session, exec, execAsync, close };
}
