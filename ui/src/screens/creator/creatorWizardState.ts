import type {
  CreatorContext,
  FinalCharacter,
  PersonalityOption,
  PersonalityOptions,
  PhotoAnalysis,
  RelationSuggestion,
  SaveCharacterRequest,
  SituationOptions,
} from '../../api/types';
import { BLANK_ANALYSIS, clampAge, isBlank, openingList, withClampedAge, withOpeningText } from '../../lib/creator';
import { normalizeFinal, type Gender, type WizardDraft } from '../../lib/creatorDraft';
import * as T from '../../texts/creator';

export type Request = 'relations' | 'situations' | 'personalities' | 'final';

/** The direction keys a stored draft may hold. */
export const DIRECTION_KEYS = {
  story: T.STORY_DIRECTIONS.map(([key]) => key),
  character: T.CHARACTER_DIRECTIONS.map(([key]) => key),
};

/** The wizard's state: the stored draft and what lives only while the window is open. */
export interface WizardState {
  draft: WizardDraft;
  /** The picked picture waiting in the crop dialog. */
  cropSource: string | null;
  analysing: boolean;
  /** The analysis whose answer still counts; null: none does. */
  analysisRun: number | null;
  analysisError: string | null;
  analysisEditing: boolean;
  selectedOpening: number;
  /** Several kinds can run at once on step 2; each button follows its own kind. */
  running: Request[];
  error: string | null;
  saving: boolean;
}

export type WizardAnswer =
  | { kind: 'relations'; answer: RelationSuggestion }
  | { kind: 'situations'; answer: SituationOptions }
  | { kind: 'personalities'; answer: PersonalityOptions }
  | { kind: 'final'; answer: FinalCharacter };

export type WizardEvent =
  | { type: 'picked'; source: string }
  | { type: 'cropCancelled' }
  /** The cropped photo replaces the old one; analysis `run` starts. */
  | { type: 'cropped'; image: string; run: number }
  | { type: 'analysed'; run: number; analysis: PhotoAnalysis }
  /** Null: the analysis was cancelled, nothing shown. */
  | { type: 'analysisFailed'; run: number; error: string | null }
  | { type: 'analysisEditToggled' }
  | { type: 'analysisEdited'; patch: Partial<PhotoAnalysis> }
  | { type: 'edited'; patch: Partial<WizardDraft> }
  | { type: 'genderChosen'; gender: Gender }
  | { type: 'variantSelected'; index: number }
  | { type: 'variantEdited'; patch: Partial<PersonalityOption> }
  | { type: 'finalEdited'; patch: Partial<FinalCharacter> }
  | { type: 'openingEdited'; index: number; text: string }
  | { type: 'openingSelected'; index: number }
  | { type: 'requestStarted'; kind: Request }
  | ({ type: 'requestAnswered' } & WizardAnswer)
  /** Null: the request was cancelled, nothing shown. */
  | { type: 'requestFailed'; kind: Request; error: string | null }
  | { type: 'saveStarted' }
  | { type: 'saveEnded'; error: string | null }
  /** Start over with `draft`; answers still on their way no longer count. */
  | { type: 'restarted'; draft: WizardDraft }
  /** A failed cancel request. */
  | { type: 'error'; error: string };

export function initialWizard(draft: WizardDraft): WizardState {
  return {
    draft,
    cropSource: null,
    analysing: false,
    analysisRun: null,
    analysisError: null,
    analysisEditing: false,
    selectedOpening: 0,
    running: [],
    error: null,
    saving: false,
  };
}

/** What the model requests are told about the character. */
export function contextOf(d: WizardDraft, situation = d.situation): CreatorContext {
  return {
    name: d.name,
    age: d.age,
    nsfw: d.nsfw,
    gender: d.gender,
    brief: d.brief,
    appearance: d.analysis?.appearance ?? '',
    clothing: d.analysis?.clothing ?? '',
    relationHer: d.relationHer,
    relationUser: d.relationUser,
    maritalStatus: d.maritalStatus,
    situation,
    storyDirection: d.storyDirection,
    characterDirection: d.characterDirection,
  };
}

/** The items whose change makes a generated final character stale. */
const contextKey = (d: WizardDraft) =>
  JSON.stringify([
    d.name,
    d.age,
    d.analysis?.appearance,
    d.analysis?.clothing,
    d.brief,
    d.gender,
    d.relationHer,
    d.relationUser,
    d.maritalStatus,
    d.situation,
    d.storyDirection,
    d.characterDirection,
    d.nsfw,
  ]);

function answered(d: WizardDraft, a: WizardAnswer): { draft: WizardDraft; resetOpening: boolean } {
  switch (a.kind) {
    case 'relations':
      return { draft: { ...d, relationHer: a.answer.her, relationUser: a.answer.user, maritalStatus: a.answer.marital }, resetOpening: false };
    case 'situations':
      return { draft: { ...d, situations: a.answer.situations, situation: a.answer.situations[0] ?? '' }, resetOpening: false };
    case 'personalities': {
      const options = a.answer.options;
      return { draft: { ...d, personalities: options, selectedPersonality: options.length > 0 ? 0 : null, final: null }, resetOpening: true };
    }
    case 'final':
      return { draft: { ...d, final: normalizeFinal(a.answer) }, resetOpening: true };
  }
}

function step(state: WizardState, event: WizardEvent): WizardState {
  const d = state.draft;
  const withDraft = (patch: Partial<WizardDraft>): WizardState => ({ ...state, draft: { ...d, ...patch } });
  switch (event.type) {
    case 'picked':
      return { ...state, cropSource: event.source };
    case 'cropCancelled':
      return { ...state, cropSource: null };
    case 'cropped':
      return {
        ...withDraft({ image: event.image, analysis: null }),
        cropSource: null,
        analysing: true,
        analysisRun: event.run,
        analysisError: null,
        analysisEditing: false,
      };
    case 'analysed':
      if (event.run !== state.analysisRun) return state;
      return { ...withDraft({ analysis: withClampedAge(event.analysis), age: clampAge(event.analysis.age) }), analysing: false };
    case 'analysisFailed':
      if (event.run !== state.analysisRun) return state;
      if (event.error === null) return { ...state, analysing: false };
      return {
        ...withDraft({ analysis: { ...BLANK_ANALYSIS }, age: 25 }),
        analysing: false,
        analysisError: event.error,
        analysisEditing: true,
      };
    case 'analysisEditToggled':
      return { ...state, analysisEditing: !state.analysisEditing };
    case 'analysisEdited':
      return d.analysis ? withDraft({ analysis: { ...d.analysis, ...event.patch } }) : state;
    case 'edited':
      return withDraft(event.patch);
    case 'genderChosen':
      if (event.gender === d.gender) return state;
      return withDraft({ gender: event.gender, relationHer: '', relationUser: '', maritalStatus: '', final: null });
    case 'variantSelected':
      return { ...withDraft({ selectedPersonality: event.index, final: null }), selectedOpening: 0 };
    case 'variantEdited': {
      if (d.selectedPersonality === null) return { ...state, selectedOpening: 0 };
      const personalities = d.personalities.map((p, i) => (i === d.selectedPersonality ? { ...p, ...event.patch } : p));
      return { ...withDraft({ personalities, final: null }), selectedOpening: 0 };
    }
    case 'finalEdited':
      return d.final ? withDraft({ final: { ...d.final, ...event.patch } }) : state;
    case 'openingEdited':
      return d.final ? withDraft({ final: withOpeningText(d.final, event.index, event.text) }) : state;
    case 'openingSelected':
      return { ...state, selectedOpening: event.index };
    case 'requestStarted':
      return { ...state, running: [...state.running, event.kind], error: null };
    case 'requestAnswered': {
      if (!state.running.includes(event.kind)) return state;
      const { draft, resetOpening } = answered(d, event);
      const running = state.running.filter((k) => k !== event.kind);
      return { ...state, draft, running, selectedOpening: resetOpening ? 0 : state.selectedOpening };
    }
    case 'requestFailed':
      if (!state.running.includes(event.kind)) return state;
      return { ...state, running: state.running.filter((k) => k !== event.kind), error: event.error ?? state.error };
    case 'saveStarted':
      return { ...state, saving: true, error: null };
    case 'saveEnded':
      if (!state.saving) return state;
      return { ...state, saving: false, error: event.error ?? state.error };
    case 'restarted':
      return { ...initialWizard(event.draft) };
    case 'error':
      return { ...state, error: event.error };
  }
}

/**
 * Any change of what the final character was generated from drops it and
 * goes back to the first opening; answers of a request, save or analysis
 * that no longer runs are dropped.
 */
export function wizardReducer(state: WizardState, event: WizardEvent): WizardState {
  const next = step(state, event);
  if (event.type === 'restarted' || contextKey(next.draft) === contextKey(state.draft)) return next;
  return { ...next, draft: next.draft.final === null ? next.draft : { ...next.draft, final: null }, selectedOpening: 0 };
}

export const isRunning = (s: WizardState, kind: Request) => s.running.includes(kind);
/** A model request or the analysis runs: closing cancels it. */
export const isBusy = (s: WizardState) => s.running.length > 0 || s.analysing;
/** Closing asks first once there is something to lose. */
export const hasProgress = (d: WizardDraft) => d.step > 1 || d.image !== null;

export const selectedVariant = (d: WizardDraft): PersonalityOption | undefined =>
  d.selectedPersonality !== null ? d.personalities[d.selectedPersonality] : undefined;

/** Whether "Далее" may leave the current step. */
export function stepComplete(s: WizardState): boolean {
  const d = s.draft;
  if (d.step === 1) return d.image !== null && !s.analysing && !isBlank(d.name) && d.age >= 0 && d.age <= 100;
  if (d.step === 2) return ![d.relationHer, d.relationUser, d.maritalStatus, d.situation].some(isBlank);
  if (d.step === 3) return d.selectedPersonality !== null && d.personalities.length > 0;
  return true;
}

/** The character saved from a finished draft: the first stage as the first message, the rest as greetings. */
export function saveRequest(d: WizardDraft, image: string, final: FinalCharacter): SaveCharacterRequest {
  const stages = openingList(final);
  return {
    name: d.name.trim(),
    age: d.age,
    nsfw: d.nsfw,
    gender: d.gender,
    image,
    description: final.description,
    personality: final.personality,
    scenario: final.scenario,
    firstMes: stages[0]?.text ?? final.firstMes,
    alternateGreetings: stages.slice(1).map((s) => s.text),
    tags: final.tags,
  };
}
