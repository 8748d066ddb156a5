// Update state and operations: the last check, the banner, the dialog and the
// release history. App calls `useUpdates` once and wires the result to the
// About dialog, the banner and the dialog; the automatic check is started by
// App's timer through `runUpdateCheck(false)`.
//
// The state is a pure reducer (`updatesReducer`); the hook adds the commands,
// the postponement in local storage and the notifications around it.

import { useCallback, useMemo, useReducer, useRef } from 'react';
import { CommandClient as C, errorText } from '../api/client';
import type { ReleaseEntry, UpdateCheck } from '../api/types';
import { UP_TO_DATE } from '../texts/updates';
import type { ShowToast } from './notifications';
import { UPDATE_POSTPONED_KEY, readJson, writeJson } from './storage';

export const POSTPONE_MS = 86_400_000;

export interface UpdatesState {
  update: UpdateCheck | null;
  bannerShown: boolean;
  dialogOpen: boolean;
  /** While a list, the dialog shows the release history. */
  history: ReleaseEntry[] | null;
  /** A check started by the user is running. */
  checking: boolean;
}

export const initialUpdatesState: UpdatesState = {
  update: null,
  bannerShown: false,
  dialogOpen: false,
  history: null,
  checking: false,
};

export type UpdatesAction =
  | { type: 'checkStarted' }
  | { type: 'checkEnded' }
  /** `announce`: an optional update may show the banner (manual, or not postponed). */
  | { type: 'checked'; update: UpdateCheck; announce: boolean }
  | { type: 'historyLoaded'; history: ReleaseEntry[] }
  | { type: 'openDialog' }
  | { type: 'closeDialog' }
  | { type: 'postponed' }
  | { type: 'locked' };

const blocks = (s: UpdatesState) => requiredWithDownload(s.update);

export function updatesReducer(s: UpdatesState, a: UpdatesAction): UpdatesState {
  switch (a.type) {
    case 'checkStarted':
      return { ...s, checking: true };
    case 'checkEnded':
      return { ...s, checking: false };
    case 'checked': {
      const u = a.update;
      if (u.updateAvailable && u.required) return { ...s, update: u, bannerShown: false, history: null, dialogOpen: true };
      if (u.updateAvailable) return { ...s, update: u, bannerShown: s.bannerShown || a.announce };
      // Nothing newer any more: an earlier banner would point at a stale result.
      return { ...s, update: u, bannerShown: false };
    }
    case 'historyLoaded':
      return { ...s, history: a.history, dialogOpen: true };
    case 'openDialog':
      return { ...s, bannerShown: false, history: null, dialogOpen: true };
    case 'closeDialog':
      // A required update is never closed away: leaving the history view
      // returns to the update view with its download button.
      if (blocks(s)) return { ...s, history: null };
      return { ...s, dialogOpen: false, history: null };
    case 'postponed':
      return { ...s, bannerShown: false, dialogOpen: blocks(s) ? s.dialogOpen : false };
    case 'locked':
      return { ...s, dialogOpen: false, history: null };
  }
}

/** Whether the dialog in its current mode blocks the window (no way to close it). */
export function dialogBlocks(update: UpdateCheck | null, history: ReleaseEntry[] | null): boolean {
  return history === null && requiredWithDownload(update);
}

/**
 * A required update blocks only while it offers a way forward: without a
 * safe download address the dialog must let the user go on.
 */
function requiredWithDownload(update: UpdateCheck | null): boolean {
  return update !== null && update.updateAvailable && update.required && isDownloadable(update.downloadUrl);
}

/** Only https addresses are opened as downloads; `open_external` trims, so this does too. */
export function isDownloadable(url: string): boolean {
  return url.trim().startsWith('https://');
}

/** Whether the optional update to `version` is postponed at `now`. */
export function isUpdatePostponed(version: string, now: number = Date.now()): boolean {
  const stored = readJson<unknown>(UPDATE_POSTPONED_KEY, null);
  if (stored === null || typeof stored !== 'object') return false;
  const { version: v, until } = stored as { version?: unknown; until?: unknown };
  return v === version && Number(until) > now;
}

/** Postpones `version` for 24 hours from `now`; a storage failure is ignored. */
export function postponeVersion(version: string, now: number = Date.now()): void {
  writeJson(UPDATE_POSTPONED_KEY, { version, until: now + POSTPONE_MS });
}

const DATE_ONLY = /^\d{4}(-\d{2}(-\d{2})?)?$/;

/**
 * A release's `publishedAt` as the dialog shows it: "5 марта 2026 г.".
 * Texts that are no date come back unchanged. A date-only text names a
 * calendar day, not an instant, so it is shown as that day in every time
 * zone; a date-time is shown in the computer's zone (or `timeZone`).
 */
export function formatReleaseDate(text: string, timeZone?: string): string {
  const date = new Date(text);
  if (text === '' || Number.isNaN(date.getTime())) return text;
  const dateOnly = DATE_ONLY.test(text);
  return date.toLocaleDateString('ru-RU', {
    day: 'numeric',
    month: 'long',
    year: 'numeric',
    timeZone: dateOnly ? 'UTC' : timeZone,
  });
}

export interface Updates extends UpdatesState {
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
  const [state, dispatch] = useReducer(updatesReducer, initialUpdatesState);
  const stateRef = useRef(state);
  stateRef.current = state;

  const runUpdateCheck = useCallback(
    async (manual: boolean) => {
      if (manual) dispatch({ type: 'checkStarted' });
      try {
        const update = await C.checkUpdates();
        const announce = manual || !isUpdatePostponed(update.latestVersion);
        dispatch({ type: 'checked', update, announce });
        if (!update.updateAvailable && manual) showToast('success', UP_TO_DATE);
      } catch (e) {
        if (manual) showToast('error', errorText(e));
      } finally {
        if (manual) dispatch({ type: 'checkEnded' });
      }
    },
    [showToast],
  );

  const postponeUpdate = useCallback(() => {
    const update = stateRef.current.update;
    if (update) postponeVersion(update.latestVersion);
    dispatch({ type: 'postponed' });
  }, []);

  const openReleaseHistory = useCallback(async () => {
    try {
      const history = await C.releaseHistory();
      dispatch({ type: 'historyLoaded', history });
    } catch (e) {
      showToast('error', errorText(e));
    }
  }, [showToast]);

  const openDownload = useCallback(
    async (url: string) => {
      if (!isDownloadable(url)) return;
      try {
        await C.openExternal(url);
      } catch (e) {
        showToast('error', errorText(e));
      }
    },
    [showToast],
  );

  const openDialog = useCallback(() => dispatch({ type: 'openDialog' }), []);
  const closeDialog = useCallback(() => dispatch({ type: 'closeDialog' }), []);
  const closeForLock = useCallback(() => dispatch({ type: 'locked' }), []);
  const isPostponed = useCallback((version: string) => isUpdatePostponed(version), []);

  return useMemo(
    () => ({
      ...state,
      runUpdateCheck,
      isUpdatePostponed: isPostponed,
      postponeUpdate,
      openReleaseHistory,
      openDownload,
      openDialog,
      closeDialog,
      closeForLock,
    }),
    [state, runUpdateCheck, isPostponed, postponeUpdate, openReleaseHistory, openDownload, openDialog, closeDialog, closeForLock],
  );
}
