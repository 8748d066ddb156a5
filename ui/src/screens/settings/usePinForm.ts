import type { FormEvent } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { checkPinForm, type PinForm } from '../../lib/pin';
import { useMachine } from '../useMachine';
import { initialPinForm, pinFormReducer, type OpenMode } from './pinFormState';

/** Runs the PIN form's state and sends it; `onPinChanged` hears whether a PIN is now set. */
export function usePinForm(onPinChanged: (enabled: boolean) => void) {
  const [state, send, now] = useMachine(pinFormReducer, () => initialPinForm);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    const { busy, mode, form } = now();
    if (busy || mode === 'idle') return;
    const failed = checkPinForm(mode, form);
    if (failed !== null) return send({ type: 'refused', error: failed });
    send({ type: 'started' });
    try {
      if (mode === 'enable') await CommandClient.setPin(form.next, null);
      else if (mode === 'change') await CommandClient.setPin(form.next, form.current);
      else await CommandClient.disablePin(form.current);
      send({ type: 'succeeded' });
      onPinChanged(mode !== 'disable');
    } catch (err) {
      send({ type: 'failed', error: errorText(err) });
    }
  };

  return {
    state,
    open: (mode: OpenMode) => send({ type: 'opened', mode }),
    cancel: () => send({ type: 'cancelled' }),
    field: (key: keyof PinForm) => (value: string) => send({ type: 'typed', key, value }),
    submit,
  };
}
