// Moving between the screens, and the question every way off the character
// page asks while it holds unsaved edits.

import { confirmDialog } from '../../api/shell';
import * as T from '../../texts/frame';
import type { Screen } from '../session';
import { writeSidebarOpen } from '../storage';
import type { OpsDeps } from './deps';

export function createNavigation(d: OpsDeps) {
  let askingToLeave = false;

  /**
   * Every way off the character page asks first while it holds unsaved
   * edits; true when there are none or the user chose to leave. One question
   * at a time: a second way out while it is shown counts as "stay".
   */
  async function confirmLeave(): Promise<boolean> {
    if (!d.hasUnsavedChanges()) return true;
    if (askingToLeave) return false;
    askingToLeave = true;
    try {
      return await confirmDialog(T.UNSAVED_QUESTION, {
        title: T.UNSAVED_TITLE,
        kind: 'warning',
        okLabel: T.LEAVE,
        cancelLabel: T.STAY,
      });
    } finally {
      askingToLeave = false;
    }
  }

  /** Runs `leave` at once without unsaved edits, else once the user agreed to lose them. */
  function afterLeaving(leave: () => unknown): Promise<void> {
    if (!d.hasUnsavedChanges()) {
      leave();
      return Promise.resolve();
    }
    return confirmLeave().then((ok) => {
      if (ok) leave();
    });
  }

  /** Sidebar navigation and the shortcuts: switching closes what the screen had open. */
  function navigate(screen: Screen) {
    void afterLeaving(() => {
      d.session({ type: 'screen', screen });
      if (screen === 'characters') d.library({ type: 'close' });
      else d.chats({ type: 'close' });
    });
  }

  function setSidebarOpen(open: boolean) {
    d.session({ type: 'sidebar', open });
    writeSidebarOpen(open);
  }

  return { confirmLeave, afterLeaving, navigate, setSidebarOpen };
}

export type Navigation = ReturnType<typeof createNavigation>;
