import { useEffect, useRef } from 'react';

export interface ShortcutHandlers {
  /** Booted and unlocked. */
  active: boolean;
  /** A full-window layer is shown: the shortcuts but the lock do nothing. */
  blocked: boolean;
  pinEnabled: boolean;
  onLock: () => void;
  onSettings: () => void;
  onCharacters: () => void;
  onChats: () => void;
}

type Shortcut = 'lock' | 'settings' | 'characters' | 'chats';

/**
 * The frame shortcut a key press asks for, or null. The modifier is Ctrl or
 * Meta; letters and the comma are also matched by their key position, so the
 * shortcuts work with a Cyrillic layout too.
 */
export function shortcutOf(e: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey'>): Shortcut | null {
  if (!e.ctrlKey && !e.metaKey) return null;
  if (e.shiftKey && (e.key === 'l' || e.key === 'L' || e.code === 'KeyL')) return 'lock';
  if (e.key === ',' || (e.code === 'Comma' && !e.shiftKey)) return 'settings';
  if (e.key === '1' || e.code === 'Digit1') return 'characters';
  if (e.key === '2' || e.code === 'Digit2') return 'chats';
  return null;
}

export function useShortcuts(h: ShortcutHandlers): void {
  const ref = useRef(h);
  ref.current = h;
  useEffect(() => {
    if (!h.active) return;
    const onKey = (e: KeyboardEvent) => {
      const cur = ref.current;
      const shortcut = shortcutOf(e);
      if (shortcut === null) return;
      // Locking works over every layer (the lock closes them); the others wait.
      if (shortcut === 'lock') {
        // Without a PIN the combination is left alone entirely.
        if (!cur.pinEnabled) return;
        e.preventDefault();
        cur.onLock();
        return;
      }
      if (cur.blocked) return;
      e.preventDefault();
      if (shortcut === 'settings') cur.onSettings();
      else if (shortcut === 'characters') cur.onCharacters();
      else cur.onChats();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [h.active]);
}
