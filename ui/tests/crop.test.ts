import { describe, expect, it } from 'vitest';
import { clampOffset, coverScale, cropLayout, dragOffset, sourceRect, zoomOffset } from '../src/lib/crop';

const portrait = { width: 600, height: 800 };
const wide = { width: 1600, height: 800 };
const tall = { width: 300, height: 1200 };
const small = { width: 30, height: 40 };

describe('crop geometry', () => {
  it.each([
    ['no picture', null, 1],
    ['3:4 picture', portrait, 0.5],
    ['wide picture covers by height', wide, 0.5],
    ['tall picture covers by width', tall, 1],
    ['small picture is enlarged', small, 10],
  ])('cover scale: %s', (_name, size, scale) => {
    expect(coverScale(size)).toBe(scale);
  });

  it.each([
    ['3:4 at zoom 1 cannot pan', portrait, 1, 0, 0],
    ['wide at zoom 1 pans sideways only', wide, 1, 250, 0],
    ['tall at zoom 1 pans up and down only', tall, 1, 0, 400],
    ['3:4 at zoom 2', portrait, 2, 150, 200],
    ['no picture', null, 3, 0, 0],
  ])('pan limits: %s', (_name, size, zoom, maxX, maxY) => {
    const layout = cropLayout(size, zoom, { x: 0, y: 0 });
    expect([layout.maxX, layout.maxY]).toEqual([maxX, maxY]);
  });

  it('an offset of 0, 0 centres the picture', () => {
    expect(cropLayout(wide, 1, { x: 0, y: 0 })).toMatchObject({ width: 800, height: 400, left: -250, top: 0 });
    expect(cropLayout(null, 1, { x: 0, y: 0 })).toMatchObject({ width: 300, height: 400, left: 0, top: 0 });
  });

  it('dragging far beyond an edge stops with that edge on the stage edge', () => {
    const right = dragOffset(wide, 1, { x: 0, y: 0 }, 5000, 5000);
    expect(right).toEqual({ x: 250, y: 0 });
    expect(cropLayout(wide, 1, right).left).toBe(0);
    const left = dragOffset(wide, 1, right, -9000, -10);
    expect(left).toEqual({ x: -250, y: 0 });
    const layout = cropLayout(wide, 1, left);
    expect(layout.left + layout.width).toBe(300);
  });

  it('zooming out after panning to a corner keeps the stage covered', () => {
    const corner = dragOffset(portrait, 3, { x: 0, y: 0 }, -1e6, 1e6);
    expect(corner).toEqual({ x: -300, y: 400 });
    const mid = zoomOffset(portrait, 1.5, corner);
    expect(mid).toEqual({ x: -75, y: 100 });
    const back = zoomOffset(portrait, 1, mid);
    expect(back).toEqual({ x: 0, y: 0 });
    for (const [zoom, offset] of [[1.5, mid], [1, back]] as const) {
      const l = cropLayout(portrait, zoom, offset);
      expect(l.left).toBeLessThanOrEqual(0);
      expect(l.top).toBeLessThanOrEqual(0);
      expect(l.left + l.width).toBeGreaterThanOrEqual(300);
      expect(l.top + l.height).toBeGreaterThanOrEqual(400);
    }
  });

  it('zooming in keeps the offset where it was', () => {
    expect(zoomOffset(portrait, 2, { x: 10, y: -20 })).toEqual({ x: 10, y: -20 });
    expect(clampOffset(portrait, 1, { x: 10, y: -20 })).toEqual({ x: 0, y: 0 });
  });

  it.each([
    ['3:4 at zoom 1 is the whole picture', portrait, 1, { x: 0, y: 0 }, { x: 0, y: 0, width: 600, height: 800 }],
    ['wide at zoom 1, centred', wide, 1, { x: 0, y: 0 }, { x: 500, y: 0, width: 600, height: 800 }],
    ['wide panned to its left edge', wide, 1, { x: 250, y: 0 }, { x: 0, y: 0, width: 600, height: 800 }],
    ['3:4 at zoom 2 in the lower right corner', portrait, 2, { x: -150, y: -200 }, { x: 300, y: 400, width: 300, height: 400 }],
    ['small picture at zoom 1', small, 1, { x: 0, y: 0 }, { x: 0, y: 0, width: 30, height: 40 }],
  ])('source rectangle: %s', (_name, size, zoom, offset, rect) => {
    const got = sourceRect(size, zoom, offset);
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(got[key]).toBeCloseTo(rect[key], 9);
  });
});
