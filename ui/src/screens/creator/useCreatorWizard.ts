import { useEffect, useRef } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { Id } from '../../api/types';
import { freshDraft, restoreDraft, type WizardDraft } from '../../lib/creatorDraft';
import { CREATOR_DRAFT_KEY, readStorage, removeStorage, tryWriteStorage } from '../../state/storage';
import * as T from '../../texts/creator';
import {
  contextOf,
  DIRECTION_KEYS,
  hasProgress,
  initialWizard,
  isBusy,
  saveRequest,
  selectedVariant,
  wizardReducer,
  type WizardAnswer,
} from './creatorWizardState';
import { useMachine } from '../useMachine';
import { cancelCreatorRequest, confirmClosing } from './creatorCommands';

/** Quiet time after the last change before the draft is written. */
export const DRAFT_WRITE_DELAY_MS = 250;

/** Writes the draft; when it does not fit (the photo beyond the quota) once more without the photo. */
function writeDraft(draft: WizardDraft): void {
  if (tryWriteStorage(CREATOR_DRAFT_KEY, JSON.stringify(draft))) return;
  tryWriteStorage(CREATOR_DRAFT_KEY, JSON.stringify({ ...draft, image: null }));
}

/** Runs the wizard's state, keeps its draft in local storage and holds its commands. */
export function useCreatorWizard(onClose: () => void, onCreated: (characterId: Id) => void) {
  const [state, send, now] = useMachine(wizardReducer, () =>
    initialWizard(restoreDraft(readStorage(CREATOR_DRAFT_KEY), DIRECTION_KEYS)),
  );
  const writeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const analysisRuns = useRef(0);

  const cancelWrite = () => {
    if (writeTimer.current !== null) clearTimeout(writeTimer.current);
    writeTimer.current = null;
  };

  // The draft is written 250 ms after the last change, from the first display on.
  const draft = state.draft;
  useEffect(() => {
    cancelWrite();
    writeTimer.current = setTimeout(() => {
      writeTimer.current = null;
      writeDraft(draft);
    }, DRAFT_WRITE_DELAY_MS);
    return cancelWrite;
  }, [draft]);

  const cropped = async (image: string) => {
    const run = ++analysisRuns.current;
    send({ type: 'cropped', image, run });
    try {
      send({ type: 'analysed', run, analysis: await CommandClient.analyzePhoto(image) });
    } catch (e) {
      send({ type: 'analysisFailed', run, error: isCancellation(e) ? null : errorText(e) });
    }
  };

  const request = async (kind: WizardAnswer['kind'], call: () => Promise<WizardAnswer>) => {
    send({ type: 'requestStarted', kind });
    try {
      send({ type: 'requestAnswered', ...(await call()) });
    } catch (e) {
      send({ type: 'requestFailed', kind, error: isCancellation(e) ? null : errorText(e) });
    }
  };

  const suggestRelations = () =>
    request('relations', async () => ({ kind: 'relations', answer: await CommandClient.suggestRelations(contextOf(now().draft)) }));
  const suggestSituations = () =>
    request('situations', async () => ({
      kind: 'situations',
      answer: await CommandClient.suggestSituations(contextOf(now().draft, '')),
    }));
  const suggestPersonalities = () =>
    request('personalities', async () => ({
      kind: 'personalities',
      answer: await CommandClient.suggestPersonalities(contextOf(now().draft)),
    }));
  const generateFinal = () => {
    const d = now().draft;
    const selected = selectedVariant(d);
    if (!selected) return;
    void request('final', async () => ({
      kind: 'final',
      answer: await CommandClient.generateFinalCharacter(contextOf(d), selected),
    }));
  };

  const cancel = () => cancelCreatorRequest((error) => send({ type: 'error', error }));

  const save = async () => {
    const { draft: d, saving } = now();
    if (d.final === null || d.image === null || saving) return;
    send({ type: 'saveStarted' });
    try {
      const summary = await CommandClient.saveGeneratedCharacter(saveRequest(d, d.image, d.final));
      // The pending write goes first, so the saved character's draft never comes back.
      cancelWrite();
      removeStorage(CREATOR_DRAFT_KEY);
      onCreated(summary.id);
      send({ type: 'saveEnded', error: null });
    } catch (e) {
      send({ type: 'saveEnded', error: errorText(e) });
    }
  };

  const startOver = async () => {
    const ok = await confirmDialog(T.WIZARD_CONFIRM_RESTART, {
      title: T.WIZARD_CONFIRM_RESTART_TITLE,
      kind: 'warning',
      okLabel: T.WIZARD_CONFIRM_RESTART_OK,
      cancelLabel: T.WIZARD_CONFIRM_RESTART_CANCEL,
    });
    if (!ok) return;
    cancelWrite();
    removeStorage(CREATOR_DRAFT_KEY);
    send({ type: 'restarted', draft: freshDraft() });
  };

  const close = async () => {
    if (now().saving) return;
    if (hasProgress(now().draft)) {
      const ok = await confirmClosing(T.WIZARD_CONFIRM_CLOSE, T.WIZARD_CONFIRM_CLOSE_TITLE);
      if (!ok) return;
    }
    if (isBusy(now())) CommandClient.cancelCreator().catch(() => {});
    onClose();
  };

  return {
    state,
    send,
    cropped,
    suggestRelations,
    suggestSituations,
    suggestPersonalities,
    generateFinal,
    cancel,
    save,
    startOver,
    close,
  };
}
