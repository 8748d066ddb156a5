import type { AiEditDraft, Id } from '../../api/types';
import { isBlank } from '../../lib/creator';
import { saveRefusal } from './draftRules';

export type AiEditPhase = 'load' | 'refine' | 'save' | null;

/** The AI edit's state for the character `id`. */
export interface AiEditState {
  /** The character whose answers still count; null once the dialog is closing. */
  id: Id | null;
  draft: AiEditDraft | null;
  /** The proposal as it came, to tell whether closing loses anything. */
  loaded: AiEditDraft | null;
  instruction: string;
  /** The opening shown in the editor. */
  selected: number;
  phase: AiEditPhase;
  error: string | null;
}

export type AiEditEvent =
  /** A character's proposal is being read; the last one's draft goes. */
  | { type: 'opened'; id: Id }
  | { type: 'loaded'; id: Id; draft: AiEditDraft }
  | { type: 'loadFailed'; id: Id; error: string }
  | { type: 'instructionTyped'; text: string }
  | { type: 'draftEdited'; change: (draft: AiEditDraft) => AiEditDraft }
  | { type: 'openingSelected'; index: number }
  | { type: 'refineStarted' }
  | { type: 'refined'; id: Id; draft: AiEditDraft }
  /** Null: the request was cancelled, nothing shown. */
  | { type: 'refineFailed'; id: Id; error: string | null }
  | { type: 'saveStarted' }
  | { type: 'saveFailed'; error: string }
  /** A check that stops a command, or a failed cancel request. */
  | { type: 'error'; error: string }
  | { type: 'closed' };

export function initialAiEdit(id: Id): AiEditState {
  return { id, draft: null, loaded: null, instruction: '', selected: 0, phase: 'load', error: null };
}

/** Answers for another character than the open one, or after closing, are dropped; so is a refine answer when none runs. */
export function aiEditReducer(state: AiEditState, event: AiEditEvent): AiEditState {
  switch (event.type) {
    case 'opened':
      return { ...state, id: event.id, phase: 'load', draft: null, loaded: null, error: null };
    case 'loaded':
      if (event.id !== state.id) return state;
      return { ...state, draft: event.draft, loaded: event.draft, instruction: '', selected: 0, error: null, phase: null };
    case 'loadFailed':
      return event.id === state.id ? { ...state, error: event.error, phase: null } : state;
    case 'instructionTyped':
      return { ...state, instruction: event.text };
    case 'draftEdited':
      return state.draft ? { ...state, draft: event.change(state.draft) } : state;
    case 'openingSelected':
      return { ...state, selected: event.index };
    case 'refineStarted':
      return { ...state, phase: 'refine', error: null };
    case 'refined':
      if (event.id !== state.id || state.phase !== 'refine') return state;
      return { ...state, draft: event.draft, selected: 0, instruction: '', phase: null };
    case 'refineFailed':
      if (event.id !== state.id || state.phase !== 'refine') return state;
      return { ...state, error: event.error ?? state.error, phase: null };
    case 'saveStarted':
      return { ...state, phase: 'save', error: null };
    case 'saveFailed':
      return state.phase === 'save' ? { ...state, error: event.error, phase: null } : state;
    case 'error':
      return { ...state, error: event.error };
    case 'closed':
      return { ...state, id: null };
  }
}

/** True when closing would lose something: an edited draft or a typed instruction. */
export function aiEditChanged(draft: AiEditDraft | null, loaded: AiEditDraft | null, instruction: string): boolean {
  return draft !== null && (JSON.stringify(draft) !== JSON.stringify(loaded) || !isBlank(instruction));
}

export const canRefine = (s: AiEditState) => s.draft !== null && !isBlank(s.instruction) && s.phase === null;

export const canSave = (s: AiEditState) =>
  s.draft !== null && s.phase === null && saveRefusal(s.draft) === null;
