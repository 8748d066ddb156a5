// Update state and operations: the last check, the banner, the dialog and the
// release history. App calls `useUpdates` once and wires the result to the
// About dialog, the banner and the dialog; the automatic check is started by
// App's timer through `runUpdateCheck(false)`.
//
// FIXME: placeholder until the update screens land; the operations keep the
// signatures App relies on and do nothing yet.

import { useCallback, useMemo, useState } from 'react';
import type { ReleaseEntry, UpdateCheck } from '../api/types';
import type { ShowToast } from './notifications';

export interface Updates {
  update: UpdateCheck | null;
  bannerShown: boolean;
  dialogOpen: boolean;
  history: ReleaseEntry[] | null;
  checking: boolean;
  runUpdateCheck(manual: boolean): Promise<void>;
  isUpdatePostponed(version: string): boolean;
  postponeUpdate(): void;
  openReleaseHistory(): Promise<void>;
  openDownload(url: string): Promise<void>;
  /** The banner's "what is new": hide the banner, clear the history, open the dialog. */
  openDialog(): void;
  /** Closes the dialog and clears the history, unless the update is required. */
  closeDialog(): void;
  /** Locking closes the dialog, even a blocking one. */
  closeForLock(): void;
}

export function useUpdates(showToast: ShowToast): Updates {
  void showToast;
  const [dialogOpen, setDialogOpen] = useState(false);
  const [history, setHistory] = useState<ReleaseEntry[] | null>(null);
  const noop = useCallback(async () => {}, []);
  return useMemo(
    () => ({
      update: null,
      bannerShown: false,
      dialogOpen,
      history,
      checking: false,
      runUpdateCheck: noop,
      isUpdatePostponed: () => false,
      postponeUpdate: () => {},
      openReleaseHistory: noop,
      openDownload: noop,
      openDialog: () => {
        setHistory(null);
        setDialogOpen(true);
      },
      closeDialog: () => {
        setDialogOpen(false);
        setHistory(null);
      },
      closeForLock: () => setDialogOpen(false),
    }),
    [dialogOpen, history, noop],
  );
}
