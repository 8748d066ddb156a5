import { useEffect, useState } from 'react';
import { shadowImage } from '../../lib/shadowImage';

/** The tile's corner radius, as its stylesheet says (`.character-tile-main`). */
const TILE_RADIUS = 12;

function current(): string | null {
  if (typeof document === 'undefined' || typeof getComputedStyle !== 'function') return null;
  const value = getComputedStyle(document.documentElement).getPropertyValue('--shadow-card').trim();
  return value ? shadowImage(value, TILE_RADIUS) : null;
}

/**
 * The theme's card shadow (`--shadow-card`) painted once as a nine-slice image
 * for the tiles, followed through theme changes; null where it cannot be
 * painted, and the tiles keep their live shadow.
 */
export function useTileShadow(): string | null {
  const [url, setUrl] = useState(current);
  useEffect(() => {
    if (typeof MutationObserver === 'undefined') return;
    const observer = new MutationObserver(() => setUrl(current()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    setUrl(current());
    return () => observer.disconnect();
  }, []);
  return url;
}
