import { describe, expect, it } from 'vitest';
import { blurPixels, quarterSize } from '../src/lib/blurredPicture';

function picture(width: number, height: number, pixel: (x: number, y: number) => [number, number, number, number]) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.set(pixel(x, y), (y * width + x) * 4);
  return data;
}

describe('blurPixels', () => {
  it('spreads a line as a Gaussian of the asked deviation, keeping its weight', () => {
    const w = 81;
    for (const sigma of [2.25, 5, 7.5]) {
      // One opaque column: across it the blur is one-dimensional.
      const data = picture(w, w, (x) => (x === 40 ? [255, 255, 255, 255] : [255, 255, 255, 0]));
      blurPixels(data, w, w, sigma);
      let total = 0;
      let second = 0;
      for (let x = 0; x < w; x++) {
        const a = data[(40 * w + x) * 4 + 3];
        total += a;
        second += a * (x - 40) ** 2;
      }
      expect(Math.abs(Math.sqrt(second / total) - sigma)).toBeLessThan(0.35);
      expect(total / 255).toBeGreaterThan(0.95);
      expect(total / 255).toBeLessThan(1.05);
    }
  });

  it('keeps a flat colour inside, fades the edges into transparency, and saturates like CSS', () => {
    const w = 40;
    const data = picture(w, w, () => [200, 100, 50, 255]);
    blurPixels(data, w, w, 2, 1.05);
    const at = (x: number, y: number) => Array.from(data.slice((y * w + x) * 4, (y * w + x) * 4 + 4));
    // saturate(1.05) of rgb(200, 100, 50), as the CSS filter matrix gives it.
    const r = (0.213 + 0.787 * 1.05) * 200 + (0.715 - 0.715 * 1.05) * 100 + (0.072 - 0.072 * 1.05) * 50;
    expect(at(20, 20)[0]).toBeCloseTo(r, -0.5);
    expect(at(20, 20)[3]).toBe(255);
    // The outermost pixel keeps its colour but about half its cover.
    expect(at(0, 20)[3]).toBeGreaterThan(100);
    expect(at(0, 20)[3]).toBeLessThan(170);
    expect(at(0, 20)[0]).toBeCloseTo(r, -0.5);
    expect(at(0, 0)[3]).toBeLessThan(at(0, 20)[3]);
  });

  it('sizes the copy at a quarter of the box, never empty', () => {
    expect(quarterSize(932, 290)).toEqual({ width: 233, height: 73 });
    expect(quarterSize(1, 0)).toEqual({ width: 1, height: 1 });
  });
});
