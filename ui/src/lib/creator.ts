// Pure rules shared by the creator windows: the age field, the opening list,
// blank texts and the waiting screen's phrase choice.

import type { OpeningStage, PhotoAnalysis } from '../api/types';
import { OPENING_START_TITLE } from '../texts/creator';

/** A text is blank when nothing but white space is left. */
export const isBlank = (text: string): boolean => text.trim() === '';

/** Sent wherever an analysis is needed and none exists. */
export const BLANK_ANALYSIS: PhotoAnalysis = { appearance: '', clothing: '', age: 25 };

/**
 * The number an age field stores for what was typed: rounded, never below 0,
 * at most `max` when given; an empty field is 0. Null means "ignore the input"
 * (not a finite number).
 */
export function ageFromInput(raw: string, max?: number): number | null {
  if (raw.trim() === '') return 0;
  const value = Number(raw);
  if (!Number.isFinite(value)) return null;
  const rounded = Math.max(0, Math.round(value));
  return max === undefined ? rounded : Math.min(max, rounded);
}

/** An age read from outside (an analysis, a stored draft) within 0..100; `fallback` when not a number. */
export function clampAge(value: unknown, fallback = 25): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(100, Math.max(0, Math.round(value)));
}

export interface HasOpenings {
  openings: OpeningStage[];
  firstMes: string;
}

/** The stages shown and saved: the openings, or one "Начало" stage holding the first message. */
export function openingList(source: HasOpenings): OpeningStage[] {
  return source.openings.length > 0 ? source.openings : [{ title: OPENING_START_TITLE, text: source.firstMes }];
}

/** Replaces one stage's text; the first message follows the first stage. */
export function withOpeningText<T extends HasOpenings>(source: T, index: number, text: string): T {
  const openings = openingList(source).map((stage, i) => (i === index ? { ...stage, text } : stage));
  return { ...source, openings, firstMes: openings[0]?.text ?? '' };
}

/** A phrase index drawn uniformly from all but `current` (from all when `current` is null). */
export function nextPhraseIndex(count: number, current: number | null, random: () => number = Math.random): number {
  if (current === null || count < 2) return Math.floor(random() * count);
  const pick = Math.floor(random() * (count - 1));
  return pick >= current ? pick + 1 : pick;
}

/** Reads a picked file as a data URL; null when it cannot be read. */
export function readFileAsDataUrl(file: File): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.onabort = () => resolve(null);
    try {
      reader.readAsDataURL(file);
    } catch {
      resolve(null);
    }
  });
}
