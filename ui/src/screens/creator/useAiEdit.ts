import { useEffect, useRef } from 'react';
import { CommandClient, errorText, isCancellation } from '../../api/client';
import type { CharacterDetail } from '../../api/types';
import { openingList, withClampedAge } from '../../lib/creator';
import * as T from '../../texts/creator';
import { aiEditChanged, aiEditReducer, canRefine, initialAiEdit } from './aiEditState';
import { saveRefusal } from './draftRules';
import { useMachine } from '../useMachine';
import { cancelCreatorRequest, confirmClosing } from './creatorCommands';

/** Runs the AI edit's state for `detail` and holds its commands. */
export function useAiEdit(detail: CharacterDetail, onClose: () => void, onApplied: () => void) {
  const id = detail.id;
  const [state, send, now] = useMachine(aiEditReducer, () => initialAiEdit(id));
  const refining = useRef(false);

  useEffect(() => {
    send({ type: 'opened', id });
    CommandClient.characterAiEditStart(id).then(
      (proposed) => send({ type: 'loaded', id, draft: withClampedAge(proposed) }),
      (e) => send({ type: 'loadFailed', id, error: errorText(e) }),
    );
    return () => send({ type: 'closed' });
  }, [id, send]);

  useEffect(
    () => () => {
      if (refining.current) CommandClient.cancelCreator().catch(() => {});
    },
    [],
  );

  const refine = async () => {
    const s = now();
    if (!canRefine(s)) return;
    send({ type: 'refineStarted' });
    refining.current = true;
    try {
      const answer = await CommandClient.characterAiEditRefine(detail.nsfw, s.draft!, s.instruction.trim());
      send({ type: 'refined', id, draft: withClampedAge(answer) });
    } catch (e) {
      send({ type: 'refineFailed', id, error: isCancellation(e) ? null : errorText(e) });
    } finally {
      refining.current = false;
    }
  };

  const cancel = () => cancelCreatorRequest((error) => send({ type: 'error', error }));

  const save = async () => {
    const { draft, phase } = now();
    if (draft === null || phase !== null) return;
    const refusal = saveRefusal(draft);
    if (refusal !== null) return send({ type: 'error', error: refusal });
    const openings = openingList(draft);
    send({ type: 'saveStarted' });
    try {
      await CommandClient.applyCharacterAiEdit(id, { ...draft, openings, firstMes: openings[0].text });
      onApplied();
    } catch (e) {
      send({ type: 'saveFailed', error: errorText(e) });
    }
  };

  const close = async () => {
    const { phase } = now();
    if (phase === 'save') return;
    if (phase === 'refine') {
      refining.current = false;
      CommandClient.cancelCreator().catch(() => {});
    }
    const { draft, loaded, instruction } = now();
    if (aiEditChanged(draft, loaded, instruction)) {
      const ok = await confirmClosing(T.AIEDIT_CONFIRM_CLOSE, T.AIEDIT_CONFIRM_CLOSE_TITLE);
      if (!ok) return;
    }
    send({ type: 'closed' });
    onClose();
  };

  return { state, send, refine, cancel, save, close };
}
