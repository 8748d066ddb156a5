import { useEffect, type RefObject } from 'react';

/**
 * While `active` (a small menu is open), a pointer press outside the element
 * or an Escape anywhere runs `onClose`. The Escape is taken before anything
 * else sees it, so it closes the menu alone and not the dialog or panel
 * around it.
 */
export function useMenuDismiss(ref: RefObject<HTMLElement | null>, active: boolean, onClose: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onDown = (e: Event) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    document.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [ref, active, onClose]);
}
