import { useEffect, useState } from 'react';
import { CommandClient } from './api/client';
import BootScreen from './components/BootScreen';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/** Before the settings are loaded the page follows the desktop's light or dark preference. */
function useSystemTheme(): void {
  useEffect(() => {
    const apply = () => {
      document.documentElement.dataset.theme = systemPrefersDark() ? 'dark' : 'light';
    };
    apply();
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(DARK_QUERY);
    query.addEventListener('change', apply);
    return () => query.removeEventListener('change', apply);
  }, []);
}

/** The root of the interface. For now it boots against the lock state only. */
export default function App() {
  const [booted, setBooted] = useState(false);
  useSystemTheme();

  useEffect(() => {
    let live = true;
    // A failure still ends the boot: the back end's lock gate keeps refusing
    // commands while the app is locked, whatever the page believes.
    CommandClient.securityStatus()
      .catch(() => null)
      .then(() => {
        if (live) setBooted(true);
      });
    return () => {
      live = false;
    };
  }, []);

  return <BootScreen busy={!booted} />;
}
