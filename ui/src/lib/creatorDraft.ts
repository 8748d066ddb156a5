// The wizard's stored draft under "vennic:creator-draft:v1": its items, the
// fresh start, and the reading of a stored draft. A stored draft is outside
// input (another version, a hand edit, a half write), so every item is checked
// like fresh input and anything of the wrong shape takes its fresh value: no
// bad value ever reaches a command as an argument.

import type { FinalCharacter, OpeningStage, PersonalityOption, PhotoAnalysis } from '../api/types';
import { OPENING_START_TITLE } from '../texts/creator';
import { clampAge, isBlank, numberFrom } from './creator';

export type Gender = 'female' | 'male';

/** The stored items of the wizard, in the stored key order. */
export interface WizardDraft {
  step: number;
  image: string | null;
  analysis: PhotoAnalysis | null;
  name: string;
  age: number;
  nsfw: boolean;
  gender: Gender;
  brief: string;
  relationHer: string;
  relationUser: string;
  maritalStatus: string;
  storyDirection: string;
  situations: string[];
  situation: string;
  characterDirection: string;
  personalities: PersonalityOption[];
  selectedPersonality: number | null;
  final: FinalCharacter | null;
}

export const freshDraft = (): WizardDraft => ({
  step: 1,
  image: null,
  analysis: null,
  name: '',
  age: 25,
  nsfw: false,
  gender: 'female',
  brief: '',
  relationHer: '',
  relationUser: '',
  maritalStatus: '',
  storyDirection: 'any',
  situations: [],
  situation: '',
  characterDirection: 'any',
  personalities: [],
  selectedPersonality: null,
  final: null,
});

const isText = (v: unknown): v is string => typeof v === 'string';
const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every(isText);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function readStage(v: unknown): OpeningStage | null {
  if (!isObject(v)) return null;
  const title = v.title ?? '';
  const text = v.text ?? '';
  return isText(title) && isText(text) ? { title, text } : null;
}

/** A final character with a first message but no stages gets one "Начало" stage; firstMes follows the first stage. */
export function normalizeFinal(final: FinalCharacter): FinalCharacter {
  const openings =
    final.openings.length === 0 && !isBlank(final.firstMes)
      ? [{ title: OPENING_START_TITLE, text: final.firstMes }]
      : final.openings;
  return { ...final, openings, firstMes: openings[0]?.text ?? final.firstMes ?? '' };
}

function readFinal(v: unknown): FinalCharacter | null {
  if (!isObject(v)) return null;
  const texts = ['description', 'personality', 'scenario', 'firstMes'] as const;
  const out: Record<string, unknown> = {};
  for (const key of texts) {
    const value = v[key] === undefined ? '' : v[key];
    if (!isText(value)) return null;
    out[key] = value;
  }
  const tags = v.tags === undefined ? [] : v.tags;
  if (!isTextList(tags)) return null;
  const rawOpenings = v.openings === undefined ? [] : v.openings;
  if (!Array.isArray(rawOpenings)) return null;
  const openings = rawOpenings.map(readStage);
  if (openings.some((s) => s === null)) return null;
  return normalizeFinal({ ...(out as Omit<FinalCharacter, 'openings' | 'tags'>), openings: openings as OpeningStage[], tags });
}

const PERSONALITY_KEYS = ['title', 'personality', 'behavior', 'style', 'work', 'legend'] as const;

function readPersonality(v: unknown): PersonalityOption | null {
  if (!isObject(v)) return null;
  if (!PERSONALITY_KEYS.every((key) => isText(v[key]))) return null;
  const intimate = v.intimate ?? '';
  if (!isText(intimate)) return null;
  return {
    title: v.title as string,
    personality: v.personality as string,
    behavior: v.behavior as string,
    style: v.style as string,
    work: v.work as string,
    legend: v.legend as string,
    intimate,
  };
}

function readAnalysis(v: unknown): PhotoAnalysis | null {
  if (!isObject(v) || !isText(v.appearance) || !isText(v.clothing)) return null;
  return { appearance: v.appearance, clothing: v.clothing, age: clampAge(v.age) };
}

/** The wizard's starting state from the stored text (null when nothing is stored). */
export function restoreDraft(stored: string | null, directions: { story: string[]; character: string[] }): WizardDraft {
  const fresh = freshDraft();
  if (stored === null) return fresh;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return fresh;
  }
  if (!isObject(value) || value.step === undefined || value.step === null) return fresh;
  const stepNumber = numberFrom(value.step);
  if (stepNumber === 0) return fresh;
  const step = Number.isFinite(stepNumber) ? Math.min(4, Math.max(1, Math.round(stepNumber))) : 1;
  const text = (key: keyof WizardDraft) => (isText(value[key]) ? (value[key] as string) : (fresh[key] as string));
  const direction = (key: 'storyDirection' | 'characterDirection', known: string[]) =>
    isText(value[key]) && known.includes(value[key] as string) ? (value[key] as string) : 'any';
  const personalities = Array.isArray(value.personalities)
    ? value.personalities.map(readPersonality).filter((p): p is PersonalityOption => p !== null)
    : [];
  const index = value.selectedPersonality;
  const selectedPersonality =
    typeof index === 'number' && Number.isInteger(index) && index >= 0 && index < personalities.length ? index : null;
  return {
    step,
    image: isText(value.image) && value.image.startsWith('data:') ? value.image : null,
    analysis: readAnalysis(value.analysis),
    name: text('name'),
    age: clampAge(value.age),
    nsfw: value.nsfw === true,
    gender: value.gender === 'male' ? 'male' : 'female',
    brief: text('brief'),
    relationHer: text('relationHer'),
    relationUser: text('relationUser'),
    maritalStatus: text('maritalStatus'),
    storyDirection: direction('storyDirection', directions.story),
    situations: Array.isArray(value.situations) ? value.situations.filter(isText) : [],
    situation: text('situation'),
    characterDirection: direction('characterDirection', directions.character),
    personalities,
    selectedPersonality,
    final: readFinal(value.final),
  };
}
