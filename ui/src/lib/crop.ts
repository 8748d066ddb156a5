// Geometry of the photo crop dialog. The stage is a 300x400 (3:4) window onto
// the picture; the picture is scaled to at least cover the stage and may be
// panned only as far as it keeps covering it, so the output never shows
// anything outside the picture.

export const STAGE_WIDTH = 300;
export const STAGE_HEIGHT = 400;
export const OUTPUT_WIDTH = 768;
export const OUTPUT_HEIGHT = 1024;
export const OUTPUT_TYPE = 'image/jpeg';
export const OUTPUT_QUALITY = 0.9;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.02;

/** The picture's natural size in pixels; null while none has loaded. */
export type NaturalSize = { width: number; height: number } | null;

export interface Offset {
  x: number;
  y: number;
}

export interface CropLayout {
  /** Stage pixels per image pixel. */
  scale: number;
  width: number;
  height: number;
  /** Pan limits: the offset stays within ±maxX, ±maxY. */
  maxX: number;
  maxY: number;
  left: number;
  top: number;
}

/** The smallest scale at which the picture covers the stage (1 with no picture). */
export function coverScale(size: NaturalSize): number {
  if (!size || size.width <= 0 || size.height <= 0) return 1;
  return Math.max(STAGE_WIDTH / size.width, STAGE_HEIGHT / size.height);
}

export function clampZoom(zoom: number): number {
  if (!Number.isFinite(zoom)) return ZOOM_MIN;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

/** Where and how large the picture lies on the stage for a zoom and offset. */
export function cropLayout(size: NaturalSize, zoom: number, offset: Offset): CropLayout {
  const scale = coverScale(size) * zoom;
  const width = size ? size.width * scale : STAGE_WIDTH;
  const height = size ? size.height * scale : STAGE_HEIGHT;
  const maxX = Math.max(0, (width - STAGE_WIDTH) / 2);
  const maxY = Math.max(0, (height - STAGE_HEIGHT) / 2);
  return {
    scale,
    width,
    height,
    maxX,
    maxY,
    left: (STAGE_WIDTH - width) / 2 + offset.x,
    top: (STAGE_HEIGHT - height) / 2 + offset.y,
  };
}

function clamp(value: number, limit: number): number {
  // "+ 0" turns -0 (from a limit of 0) into 0.
  return Math.min(limit, Math.max(-limit, value)) + 0;
}

/** The offset pulled back within the pan limits of that zoom. */
export function clampOffset(size: NaturalSize, zoom: number, offset: Offset): Offset {
  const { maxX, maxY } = cropLayout(size, zoom, offset);
  return { x: clamp(offset.x, maxX), y: clamp(offset.y, maxY) };
}

/** A pointer movement of (dx, dy) stage pixels added to the offset, clamped. */
export function dragOffset(size: NaturalSize, zoom: number, offset: Offset, dx: number, dy: number): Offset {
  return clampOffset(size, zoom, { x: offset.x + dx, y: offset.y + dy });
}

/**
 * A new zoom keeps the offset where it was, only clamped to the new limits:
 * zooming out after panning to a corner still leaves the stage covered.
 */
export function zoomOffset(size: NaturalSize, newZoom: number, offset: Offset): Offset {
  return clampOffset(size, newZoom, offset);
}

export interface SourceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangle of the picture, in image pixels, that the stage shows. */
export function sourceRect(size: NaturalSize, zoom: number, offset: Offset): SourceRect {
  const { scale, left, top } = cropLayout(size, zoom, offset);
  return { x: -left / scale, y: -top / scale, width: STAGE_WIDTH / scale, height: STAGE_HEIGHT / scale };
}
