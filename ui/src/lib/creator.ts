// Pure rules shared by the creator windows: the age field, the opening list,
// blank texts and the waiting screen's phrase choice.

import type { OpeningStage, PhotoAnalysis } from '../api/types';
import { OPENING_START_TITLE } from '../texts/creator';

/** A text is blank when nothing but white space is left. */
export const isBlank = (text: string): boolean => text.trim() === '';

/** Sent wherever an analysis is needed and none exists. */
export const BLANK_ANALYSIS: PhotoAnalysis = { appearance: '', clothing: '', age: 25 };

/** Every age, typed, stored or proposed by the model, lies in 0..AGE_MAX. */
export const AGE_MAX = 100;

/** A number, or a text holding one (a stored draft may carry either); NaN otherwise. */
export function numberFrom(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

/**
 * The number an age field stores for what was typed: rounded, within
 * 0..AGE_MAX; an empty field is 0. Null means "ignore the input" (not a
 * finite number).
 */
export function ageFromInput(raw: string): number | null {
  if (raw.trim() === '') return 0;
  const value = Number(raw);
  if (!Number.isFinite(value)) return null;
  return clampAge(value);
}

/** An age read from outside (an analysis, a stored draft, a model's answer) within 0..AGE_MAX; `fallback` when not a number. */
export function clampAge(value: unknown, fallback = 25): number {
  const n = numberFrom(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(AGE_MAX, Math.max(0, Math.round(n)));
}

/** A model's answer with its age (when it has one) brought into 0..AGE_MAX. */
export function withClampedAge<T extends { age: number | null }>(answer: T): T {
  return answer.age === null ? answer : { ...answer, age: clampAge(answer.age) };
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
