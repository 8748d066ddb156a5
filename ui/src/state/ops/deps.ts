// What every area's operations are built over: App's state as of the last
// render, the area reducers' dispatchers, and the few facts App keeps
// outside them.

import type { Dispatch } from 'react';
import { errorText } from '../../api/client';
import type { ChatsAction, ChatsState } from '../chats';
import type { LibraryAction, LibraryState } from '../library';
import type { ShowToast } from '../notifications';
import type { SecurityAction, SecurityState } from '../security';
import type { SessionAction, SessionState } from '../session';
import type { SettingsAction, SettingsState } from '../settings';
import type { TranslationAction } from '../translation';

export interface Snapshot {
  library: LibraryState;
  chats: ChatsState;
  session: SessionState;
  security: SecurityState;
  settings: SettingsState;
}

export interface OpsDeps {
  /** The state as of the last render. */
  get(): Snapshot;
  library: Dispatch<LibraryAction>;
  chats: Dispatch<ChatsAction>;
  session: Dispatch<SessionAction>;
  security: Dispatch<SecurityAction>;
  settings: Dispatch<SettingsAction>;
  translation: Dispatch<TranslationAction>;
  showToast: ShowToast;
  /** Sets the synchronous lock mirror that `showToast` reads. */
  setLockedMirror(locked: boolean): void;
  /** Locking closes the update dialog, which the update state owns. */
  closeUpdatesForLock(): void;
  /**
   * Whether the first load has begun. An unlock re-reads the lists only
   * then: before it the first load itself reads them once unlocked. Begun
   * and unfinished still re-reads, so lists that failed because the lock
   * came in the middle of the first load are read again.
   */
  firstLoadStarted(): boolean;
  /** The character page holds edits that are not saved. */
  hasUnsavedChanges(): boolean;
}

/** The error notification of a failed operation. */
export const failure =
  (d: OpsDeps) =>
  (e: unknown): void =>
    d.showToast('error', errorText(e));
