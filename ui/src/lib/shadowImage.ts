// A box shadow painted once into a nine-slice image, for boxes of which many
// are painted at once (the library's tiles). WebKit without a GPU blurs each
// `box-shadow` on the CPU every time the box is painted; a border image of
// the same shadow is only scaled.
//
// The image holds the shadow of a rounded box of radius `radius` with the
// box itself cut out (a box shadow is never drawn inside its box). Its edges
// are uniform along their middle, so the image stretches to any box at least
// 2 * INNER wide and high without changing the shadow's look.

/** How far outside the box the image reaches (>= the largest blur plus offset). */
export const SHADOW_PAD = 48;
/** How far inside the box the corner slices reach: past the radius and the blur's tail. */
export const SHADOW_INNER = 56;

interface Layer {
  x: number;
  y: number;
  blur: number;
  color: string;
}

/** The layers of a `box-shadow` value of outer shadows (`x y blur color`, comma-separated). */
export function parseShadow(value: string): Layer[] | null {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < value.length; i++) {
    const c = value[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) {
      parts.push(value.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(value.slice(start));
  const layers: Layer[] = [];
  for (const part of parts) {
    const m = /^\s*(-?[\d.]+)(?:px)?\s+(-?[\d.]+)(?:px)?\s+([\d.]+)(?:px)?\s+(\S.*?)\s*$/.exec(part);
    if (!m) return null;
    layers.push({ x: Number(m[1]), y: Number(m[2]), blur: Number(m[3]), color: m[4] });
  }
  return layers.length > 0 ? layers : null;
}

const cache = new Map<string, string | null>();

/** The shadow image as a data URL, or null where a canvas cannot draw it. */
export function shadowImage(value: string, radius: number): string | null {
  const key = `${radius}|${value}`;
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  const url = paint(value, radius);
  cache.set(key, url);
  return url;
}

function paint(value: string, radius: number): string | null {
  const layers = parseShadow(value);
  if (!layers || typeof document === 'undefined') return null;
  const box = 2 * SHADOW_INNER + 2;
  const size = box + 2 * SHADOW_PAD;
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d');
  } catch {
    return null;
  }
  if (!ctx || typeof ctx.roundRect !== 'function') return null;
  // The box is drawn far off the canvas and only its shadow lands on it.
  const away = size * 2;
  for (const l of layers) {
    ctx.save();
    ctx.shadowColor = l.color;
    ctx.shadowBlur = l.blur;
    ctx.shadowOffsetX = l.x + away;
    ctx.shadowOffsetY = l.y;
    ctx.fillStyle = '#000';
    ctx.beginPath();
    ctx.roundRect(SHADOW_PAD - away, SHADOW_PAD, box, box, radius);
    ctx.fill();
    ctx.restore();
  }
  ctx.globalCompositeOperation = 'destination-out';
  ctx.beginPath();
  ctx.roundRect(SHADOW_PAD, SHADOW_PAD, box, box, radius);
  ctx.fill();
  try {
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}
