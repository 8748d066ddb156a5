// What runs behind the frame while it is loaded and unlocked: the idle lock,
// the automatic update check, the heartbeat, the back end's events and the
// cards dropped on the window.

import { useEffect, useRef } from 'react';
import { CommandClient as C } from '../../api/client';
import { CHARACTERS_CHANGED, listenDragDrop, listenEvent, TRANSLATE_PROGRESS } from '../../api/shell';
import type { Progress } from '../../api/types';
import { FRAME_TIMING } from './timing';
import type { AppState } from './useAppState';

type Frame = Pick<AppState, 'security' | 'settingsState' | 'session' | 'dispatch' | 'updates' | 'ops'>;

function useIdleLock({ security, settingsState, ops }: Frame) {
  const settings = settingsState.settings;
  const loaded = settings !== null;
  const locked = security.locked;
  const pinEnabled = security.status.pinEnabled;
  const lockAutoMinutes = settings?.lockAutoMinutes ?? 0;
  useEffect(() => {
    if (!loaded || locked || !pinEnabled || !(lockAutoMinutes > 0)) return;
    const limit = lockAutoMinutes * 60_000;
    let last = Date.now();
    const touch = () => {
      last = Date.now();
    };
    const events = ['pointerdown', 'keydown', 'mousemove', 'wheel'] as const;
    for (const e of events) window.addEventListener(e, touch, { passive: true, capture: true });
    const timer = setInterval(() => {
      if (Date.now() - last < limit) return;
      last = Date.now();
      void ops.lockNow();
    }, FRAME_TIMING.idleCheck);
    return () => {
      clearInterval(timer);
      for (const e of events) window.removeEventListener(e, touch, { capture: true });
    };
  }, [loaded, locked, pinEnabled, lockAutoMinutes, settings, ops]);
}

/** The automatic update check and the heartbeat: each once per run, after onboarding. */
function useOncePerRun({ security, settingsState, session, updates }: Frame) {
  const settings = settingsState.settings;
  const loaded = settings !== null;
  const locked = security.locked;
  const onboardingOpen = session.dialogs.onboarding;
  const updatesRef = useRef(updates);
  updatesRef.current = updates;

  // The automatic update check: once per run, after a quiet 4,500 ms.
  const updateCheckStarted = useRef(false);
  useEffect(() => {
    if (!loaded || locked || onboardingOpen || updateCheckStarted.current) return;
    const timer = setTimeout(() => {
      updateCheckStarted.current = true;
      void updatesRef.current.runUpdateCheck(false).catch(() => {});
    }, FRAME_TIMING.updateCheck);
    return () => clearTimeout(timer);
  }, [loaded, locked, onboardingOpen, settings]);

  // The heartbeat: one chance per run, taken when the wait starts; a change
  // during the wait drops it. It waits for onboarding like the update check.
  const heartbeatStarted = useRef(false);
  useEffect(() => {
    if (!loaded || locked || onboardingOpen || heartbeatStarted.current) return;
    heartbeatStarted.current = true;
    const timer = setTimeout(() => {
      C.sendHeartbeat().catch(() => {});
    }, FRAME_TIMING.heartbeat);
    return () => clearTimeout(timer);
  }, [loaded, locked, onboardingOpen, settings]);
}

function useBackEndEvents({ security, session, dispatch, ops }: Frame) {
  const { booted, locked } = security;
  const onboardingOpen = session.dialogs.onboarding;
  useEffect(
    () => listenEvent(TRANSLATE_PROGRESS, (progress: Progress) => dispatch.translation({ type: 'progress', progress })),
    [dispatch],
  );
  useEffect(() => {
    if (!booted || locked) return;
    return listenEvent(CHARACTERS_CHANGED, () => void ops.charactersChanged());
  }, [booted, locked, ops]);

  // Cards dropped on the window.
  useEffect(() => {
    if (!booted || locked || onboardingOpen) return;
    const stop = listenDragDrop((event) => {
      switch (event?.type) {
        case 'enter':
        case 'over':
          dispatch.session({ type: 'drop', active: true });
          break;
        case 'drop':
          dispatch.session({ type: 'drop', active: false });
          void ops.importPaths(Array.isArray(event.paths) ? event.paths : []);
          break;
        default:
          dispatch.session({ type: 'drop', active: false });
      }
    });
    return () => {
      stop();
      dispatch.session({ type: 'drop', active: false });
    };
  }, [booted, locked, onboardingOpen, ops, dispatch]);
}

export function useBackground(app: Frame): void {
  useIdleLock(app);
  useOncePerRun(app);
  useBackEndEvents(app);
}
