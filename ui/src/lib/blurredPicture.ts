// A blurred copy of a picture, painted once at a quarter of the size it is
// shown at and then shown as a plain scaled image. Blurring a large element
// live costs every frame that repaints it (WebKit without a GPU blurs on the
// CPU); the copy costs one small canvas draw per picture, box size and blur.
//
// The copy reproduces `object-fit: cover; object-position: top center` into
// the box followed by `filter: blur(b) saturate(1.05)`: the picture is first
// cropped to the box, so its edges fade into transparency as a blurred
// element's do, and the blur of b px at full size is b/4 px at quarter size.

export const BLUR_SCALE = 4;

const SATURATE = 1.05;
const CACHE_LIMIT = 12;

// Insertion-ordered: the oldest entry goes first once the cache is full.
const cache = new Map<string, string>();

/** Whether this page has a 2D canvas to paint the copy on (not so in jsdom). */
export function canBlurOnCanvas(): boolean {
  return typeof CanvasRenderingContext2D !== 'undefined' && typeof HTMLCanvasElement !== 'undefined';
}

// Box widths whose three passes approximate a Gaussian of deviation `sigma`.
function boxesFor(sigma: number): number[] {
  const ideal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower--;
  const upper = lower + 2;
  const m = Math.round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
  return [0, 1, 2].map((i) => (i < m ? lower : upper));
}

// One box pass along rows (step 1) or columns (step width) of premultiplied
// RGBA; pixels outside the picture count as transparent, as a CSS blur's do.
function boxPass(src: Float32Array, dst: Float32Array, width: number, height: number, r: number, horizontal: boolean) {
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const stride = horizontal ? 4 : width * 4;
  const lineStride = horizontal ? width * 4 : 4;
  const scale = 1 / (2 * r + 1);
  for (let line = 0; line < lines; line++) {
    const base = line * lineStride;
    for (let c = 0; c < 4; c++) {
      let sum = 0;
      for (let i = 0; i <= Math.min(r, length - 1); i++) sum += src[base + i * stride + c];
      for (let i = 0; i < length; i++) {
        dst[base + i * stride + c] = sum * scale;
        const add = i + r + 1;
        const drop = i - r;
        if (add < length) sum += src[base + add * stride + c];
        if (drop >= 0) sum -= src[base + drop * stride + c];
      }
    }
  }
}

/**
 * Blurs `rgba` (straight alpha, `width` x `height`) in place by a Gaussian of
 * deviation `sigma` px (three box passes each way), then raises saturation by
 * `saturate` as the CSS `saturate()` filter does.
 */
export function blurPixels(rgba: Uint8ClampedArray, width: number, height: number, sigma: number, saturate = 1): void {
  const n = width * height;
  let a = new Float32Array(n * 4);
  let b = new Float32Array(n * 4);
  for (let i = 0; i < n; i++) {
    const alpha = rgba[i * 4 + 3] / 255;
    a[i * 4] = rgba[i * 4] * alpha;
    a[i * 4 + 1] = rgba[i * 4 + 1] * alpha;
    a[i * 4 + 2] = rgba[i * 4 + 2] * alpha;
    a[i * 4 + 3] = rgba[i * 4 + 3];
  }
  if (sigma > 0) {
    for (const box of boxesFor(sigma)) {
      const r = (box - 1) / 2;
      if (r <= 0) continue;
      boxPass(a, b, width, height, r, true);
      boxPass(b, a, width, height, r, false);
    }
  }
  const s = saturate;
  for (let i = 0; i < n; i++) {
    const alpha = a[i * 4 + 3];
    rgba[i * 4 + 3] = alpha;
    if (alpha <= 0) {
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
      continue;
    }
    const k = 255 / alpha;
    const r = a[i * 4] * k;
    const g = a[i * 4 + 1] * k;
    const bl = a[i * 4 + 2] * k;
    rgba[i * 4] = (0.213 + 0.787 * s) * r + (0.715 - 0.715 * s) * g + (0.072 - 0.072 * s) * bl;
    rgba[i * 4 + 1] = (0.213 - 0.213 * s) * r + (0.715 + 0.285 * s) * g + (0.072 - 0.072 * s) * bl;
    rgba[i * 4 + 2] = (0.213 - 0.213 * s) * r + (0.715 - 0.715 * s) * g + (0.072 + 0.928 * s) * bl;
  }
}

/** The copy's size in pixels for a box of `width` x `height` CSS pixels. */
export function quarterSize(width: number, height: number): { width: number; height: number } {
  return { width: Math.max(1, Math.ceil(width / BLUR_SCALE)), height: Math.max(1, Math.ceil(height / BLUR_SCALE)) };
}

const keyOf = (src: string, blur: number, w: number, h: number) => `${blur}|${w}x${h}|${src}`;

/** The cached copy, if it was painted already. */
export function cachedBlur(src: string, blur: number, width: number, height: number): string | null {
  const q = quarterSize(width, height);
  return cache.get(keyOf(src, blur, q.width, q.height)) ?? null;
}

const loads = new Map<string, Promise<HTMLImageElement>>();

function loadImage(src: string): Promise<HTMLImageElement> {
  let p = loads.get(src);
  if (!p) {
    p = new Promise<HTMLImageElement>((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error('picture failed to load'));
      img.src = src;
    }).finally(() => loads.delete(src));
    loads.set(src, p);
  }
  return p;
}

/**
 * Paints (or finds) the blurred copy of `src` for a box of `width` x `height`
 * CSS pixels and a blur of `blur` px, as a data URL. Null when the picture does
 * not load or the canvas cannot be read; the caller then blurs live.
 */
export async function blurredPicture(src: string, blur: number, width: number, height: number): Promise<string | null> {
  const q = quarterSize(width, height);
  const key = keyOf(src, blur, q.width, q.height);
  const hit = cache.get(key);
  if (hit) return hit;
  let img: HTMLImageElement;
  try {
    img = await loadImage(src);
  } catch {
    return null;
  }
  const nw = img.naturalWidth;
  const nh = img.naturalHeight;
  if (!nw || !nh) return null;

  // Cover, anchored at the top centre, clipped to the box; then blurred.
  const crop = document.createElement('canvas');
  crop.width = q.width;
  crop.height = q.height;
  const cropCtx = crop.getContext('2d');
  if (!cropCtx) return null;
  const s = Math.max(q.width / nw, q.height / nh);
  const dw = nw * s;
  const dh = nh * s;
  cropCtx.imageSmoothingQuality = 'high';
  cropCtx.drawImage(img, (q.width - dw) / 2, 0, dw, dh);

  let url: string;
  try {
    const pixels = cropCtx.getImageData(0, 0, q.width, q.height);
    blurPixels(pixels.data, q.width, q.height, blur / BLUR_SCALE, SATURATE);
    cropCtx.putImageData(pixels, 0, 0);
    url = crop.toDataURL('image/png');
  } catch {
    return null;
  }
  if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  cache.set(key, url);
  return url;
}
