import { CommandClient, errorText } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import * as T from '../../texts/creator';

/** Asks the back end to stop the running creator request; a failure to ask is handed to `onError`. */
export async function cancelCreatorRequest(onError: (text: string) => void): Promise<void> {
  try {
    await CommandClient.cancelCreator();
  } catch (e) {
    onError(errorText(e));
  }
}

/** The question a creator window asks before closing would lose something: true to close. */
export const confirmClosing = (question: string, title: string) =>
  confirmDialog(question, { title, kind: 'warning', okLabel: T.CONFIRM_CLOSE, cancelLabel: T.CONFIRM_CONTINUE });
