import { useEffect, useRef } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import type { Id, QuickCharacterDraft } from '../../api/types';
import { BLANK_ANALYSIS, openingList, withClampedAge } from '../../lib/creator';
import * as T from '../../texts/creator';
import {
  canRunModel,
  hasInput,
  initialQuickCreate,
  isWorking,
  quickCreateReducer,
  type ModelKind,
} from './quickCreateState';
import { saveRefusal } from './draftRules';
import { useMachine } from '../useMachine';
import { cancelCreatorRequest, confirmClosing } from './creatorCommands';

type Running = 'analysis' | ModelKind | null;

/** Runs quick creation's state and holds its commands. */
export function useQuickCreate(onClose: () => void, onCreated: (characterId: Id) => void) {
  const [state, send, now] = useMachine(quickCreateReducer, () => initialQuickCreate);
  // Read only on closing: which creator request is in flight.
  const running = useRef<Running>(null);
  const draftSection = useRef<HTMLDivElement>(null);

  useEffect(
    () => () => {
      if (running.current !== null) CommandClient.cancelCreator().catch(() => {});
    },
    [],
  );

  const cropped = async (photo: string) => {
    send({ type: 'cropped', photo });
    running.current = 'analysis';
    try {
      send({ type: 'analysed', analysis: withClampedAge(await CommandClient.analyzePhoto(photo)) });
    } catch (e) {
      send({ type: 'analysisFailed', error: isCancellation(e) ? null : errorText(e) });
    } finally {
      running.current = null;
    }
  };

  const showDraft = (draft: QuickCharacterDraft) => {
    send({ type: 'modelAnswered', draft });
    requestAnimationFrame(() =>
      requestAnimationFrame(() => draftSection.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' })),
    );
  };

  const runModel = async (kind: ModelKind) => {
    const s = now();
    if (!canRunModel(s, kind)) return;
    send({ type: 'modelStarted', kind });
    running.current = kind;
    try {
      const sent = s.analysis ?? BLANK_ANALYSIS;
      const next =
        kind === 'create'
          ? await CommandClient.quickCreateCharacter(s.brief.trim(), s.nsfw, sent)
          : await CommandClient.quickRefineCharacter(s.brief.trim(), s.nsfw, sent, s.draft!, s.instruction.trim());
      showDraft(withClampedAge(next));
    } catch (e) {
      send({ type: 'modelFailed', error: isCancellation(e) ? null : errorText(e) });
    } finally {
      running.current = null;
    }
  };

  const save = async () => {
    const { draft, photo, busy, nsfw } = now();
    if (draft === null || photo === null || busy !== null) return;
    const refusal = saveRefusal(draft);
    if (refusal !== null) return send({ type: 'error', error: refusal });
    const openings = openingList(draft);
    send({ type: 'saveStarted' });
    try {
      const summary = await CommandClient.saveGeneratedCharacter({
        name: draft.name.trim(),
        age: draft.age,
        nsfw,
        gender: draft.gender,
        image: photo,
        description: draft.description,
        personality: draft.personality,
        scenario: draft.scenario,
        firstMes: openings[0].text,
        alternateGreetings: openings.slice(1).map((stage) => stage.text),
        tags: draft.tags,
      });
      onCreated(summary.id);
      send({ type: 'saveEnded', error: null });
    } catch (e) {
      send({ type: 'saveEnded', error: errorText(e) });
    }
  };

  const cancel = () => cancelCreatorRequest((error) => send({ type: 'error', error }));

  const close = async () => {
    if (now().busy === 'save') return;
    if (hasInput(now())) {
      const ok = await confirmClosing(T.QUICK_CONFIRM_CLOSE, T.QUICK_CONFIRM_CLOSE_TITLE);
      if (!ok) return;
    }
    if (isWorking(now()) || running.current !== null) {
      running.current = null;
      CommandClient.cancelCreator().catch(() => {});
    }
    onClose();
  };

  return { state, send, draftSection, cropped, runModel, save, cancel, close };
}
