import type { PhotoAnalysis, QuickCharacterDraft } from '../../api/types';
import { BLANK_ANALYSIS, isBlank } from '../../lib/creator';
import { saveRefusal } from './draftRules';

export type ModelKind = 'create' | 'refine';
export type QuickBusy = ModelKind | 'save' | null;

/** Quick creation's state: everything lives here only, nothing is kept after closing. */
export interface QuickCreateState {
  /** The picked picture waiting in the crop dialog. */
  cropSource: string | null;
  photo: string | null;
  analysis: PhotoAnalysis | null;
  analysing: boolean;
  analysisError: string | null;
  brief: string;
  nsfw: boolean;
  draft: QuickCharacterDraft | null;
  /** The opening shown in the editor. */
  selected: number;
  instruction: string;
  busy: QuickBusy;
  error: string | null;
}

export type QuickCreateEvent =
  | { type: 'picked'; source: string }
  | { type: 'cropCancelled' }
  /** The cropped photo replaces the old one; its analysis starts. */
  | { type: 'cropped'; photo: string }
  | { type: 'analysed'; analysis: PhotoAnalysis }
  /** Null: the analysis was cancelled, nothing shown. */
  | { type: 'analysisFailed'; error: string | null }
  | { type: 'analysisEdited'; patch: Partial<PhotoAnalysis> }
  | { type: 'briefTyped'; text: string }
  | { type: 'nsfwToggled' }
  | { type: 'instructionTyped'; text: string }
  | { type: 'draftEdited'; change: (draft: QuickCharacterDraft) => QuickCharacterDraft }
  | { type: 'openingSelected'; index: number }
  | { type: 'modelStarted'; kind: ModelKind }
  | { type: 'modelAnswered'; draft: QuickCharacterDraft }
  /** Null: the request was cancelled, nothing shown. */
  | { type: 'modelFailed'; error: string | null }
  | { type: 'saveStarted' }
  | { type: 'saveEnded'; error: string | null }
  /** A check that stops a command, or a failed cancel request. */
  | { type: 'error'; error: string };

export const initialQuickCreate: QuickCreateState = {
  cropSource: null,
  photo: null,
  analysis: null,
  analysing: false,
  analysisError: null,
  brief: '',
  nsfw: false,
  draft: null,
  selected: 0,
  instruction: '',
  busy: null,
  error: null,
};

const modelRunning = (busy: QuickBusy) => busy === 'create' || busy === 'refine';

/**
 * An analysis answer counts only while an analysis runs, a model answer only
 * while a model request runs, a save's end only while saving: anything else
 * is late and is dropped.
 */
export function quickCreateReducer(state: QuickCreateState, event: QuickCreateEvent): QuickCreateState {
  switch (event.type) {
    case 'picked':
      return { ...state, cropSource: event.source };
    case 'cropCancelled':
      return { ...state, cropSource: null };
    case 'cropped':
      return { ...state, cropSource: null, photo: event.photo, analysis: null, analysing: true, analysisError: null, error: null };
    case 'analysed':
      return state.analysing ? { ...state, analysis: event.analysis, analysing: false } : state;
    case 'analysisFailed':
      if (!state.analysing) return state;
      if (event.error === null) return { ...state, analysing: false };
      return { ...state, analysing: false, analysisError: event.error, analysis: { ...BLANK_ANALYSIS } };
    case 'analysisEdited':
      return state.analysis ? { ...state, analysis: { ...state.analysis, ...event.patch } } : state;
    case 'briefTyped':
      return { ...state, brief: event.text };
    case 'nsfwToggled':
      return { ...state, nsfw: !state.nsfw };
    case 'instructionTyped':
      return { ...state, instruction: event.text };
    case 'draftEdited':
      return state.draft ? { ...state, draft: event.change(state.draft) } : state;
    case 'openingSelected':
      return { ...state, selected: event.index };
    case 'modelStarted':
      return { ...state, busy: event.kind, error: null };
    case 'modelAnswered':
      if (!modelRunning(state.busy)) return state;
      return { ...state, busy: null, draft: event.draft, selected: 0, instruction: '' };
    case 'modelFailed':
      if (!modelRunning(state.busy)) return state;
      return { ...state, busy: null, error: event.error ?? state.error };
    case 'saveStarted':
      return { ...state, busy: 'save', error: null };
    case 'saveEnded':
      if (state.busy !== 'save') return state;
      return { ...state, busy: null, error: event.error ?? state.error };
    case 'error':
      return { ...state, error: event.error };
  }
}

/** The fields are locked while a request of the window runs. */
export const isLocked = (s: QuickCreateState) => s.busy !== null;
/** Something runs, the photo analysis included. */
export const isWorking = (s: QuickCreateState) => s.busy !== null || s.analysing;
export const isModelRunning = (s: QuickCreateState) => modelRunning(s.busy);

/** Whether a model request of `kind` may start now. */
export function canRunModel(s: QuickCreateState, kind: ModelKind): boolean {
  if (isWorking(s)) return false;
  return kind === 'create' ? s.photo !== null && !isBlank(s.brief) : s.draft !== null && !isBlank(s.instruction);
}

export const canSave = (s: QuickCreateState) =>
  s.draft !== null && s.photo !== null && saveRefusal(s.draft) === null;

/** Closing asks first when it would lose a photo, a brief or a draft. */
export const hasInput = (s: QuickCreateState) => s.photo !== null || !isBlank(s.brief) || s.draft !== null;
