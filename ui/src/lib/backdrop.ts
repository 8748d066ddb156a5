// The character backdrop of one chat, as stored under "vennic:backdrop:{chatId}".

export interface Backdrop {
  enabled: boolean;
  /** 0.05 to 0.6. */
  opacity: number;
  /** Pixels, 0 to 30. */
  blur: number;
  fade: boolean;
}

export const DEFAULT_BACKDROP: Backdrop = { enabled: true, opacity: 0.2, blur: 9, fade: true };

function clamped(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

/** Reads a stored record leniently: each field that is missing or unusable takes its default. */
export function parseBackdrop(text: string | null): Backdrop {
  let raw: unknown = null;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return { ...DEFAULT_BACKDROP };
  const r = raw as Record<string, unknown>;
  return {
    enabled: r.enabled !== false,
    opacity: clamped(r.opacity, 0.05, 0.6, DEFAULT_BACKDROP.opacity),
    blur: clamped(r.blur, 0, 30, DEFAULT_BACKDROP.blur),
    fade: r.fade !== false,
  };
}
