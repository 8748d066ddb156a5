import { useEffect, useState } from 'react';
import { setNativeTheme } from '../../api/shell';
import type { Settings } from '../../api/types';
import { shownTheme, type ShownTheme } from '../settings';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function useSystemDark(): boolean {
  const query = () => typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
  const [dark, setDark] = useState(query);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(DARK_QUERY);
    const onChange = () => setDark(list.matches);
    list.addEventListener?.('change', onChange);
    return () => list.removeEventListener?.('change', onChange);
  }, []);
  return dark;
}

/**
 * The theme shown: the setting once loaded, the desktop preference before.
 * It is set on the page's root, and on the native window once the settings are in.
 */
export function useTheme(settings: Settings | null): ShownTheme {
  const systemDark = useSystemDark();
  const loaded = settings !== null;
  const theme = shownTheme(loaded ? settings.theme : 'system', systemDark);
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    if (loaded) setNativeTheme(theme);
  }, [theme, loaded]);
  return theme;
}
