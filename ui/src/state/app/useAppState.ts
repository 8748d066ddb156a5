// App's shared state: the area reducers, the synchronous mirrors the
// operations and notifications read between renders, the notifications, the
// update state, the operations over all of it, and the full-window layer
// registry.

import { useCallback, useMemo, useReducer, useRef, useState } from 'react';
import { chatsReducer, initialChats } from '../chats';
import type { LayerRegistry } from '../layers';
import { initialLibrary, libraryReducer } from '../library';
import { newToastId, TOAST_LIFETIME_MS, toastsReducer, type ShowToast } from '../notifications';
import { createAppOps, type Snapshot } from '../ops';
import { initialSecurity, securityReducer } from '../security';
import { initialSession, sessionReducer } from '../session';
import { initialSettings, settingsReducer } from '../settings';
import { readSidebarOpen } from '../storage';
import { initialTranslation, translationReducer } from '../translation';
import { useUpdates } from '../updates';

export function useAppState() {
  const [library, libraryDispatch] = useReducer(libraryReducer, initialLibrary);
  const [chats, chatsDispatch] = useReducer(chatsReducer, initialChats);
  const [session, sessionDispatch] = useReducer(sessionReducer, undefined, () => initialSession(readSidebarOpen()));
  const [security, securityDispatch] = useReducer(securityReducer, initialSecurity);
  const [settingsState, settingsDispatch] = useReducer(settingsReducer, initialSettings);
  const [translation, translationDispatch] = useReducer(translationReducer, initialTranslation);
  const [toasts, toastsDispatch] = useReducer(toastsReducer, []);
  const [layerCount, setLayerCount] = useState(0);

  // Synchronous mirrors: notifications and the operations read them between renders.
  const lockedRef = useRef(false);
  const firstLoadStartedRef = useRef(false);
  // Set by the character page while it holds unsaved edits.
  const unsavedRef = useRef(false);
  const setUnsaved = useCallback((unsaved: boolean) => {
    unsavedRef.current = unsaved;
  }, []);
  const snapshot: Snapshot = { library, chats, session, security, settings: settingsState };
  const stateRef = useRef(snapshot);
  stateRef.current = snapshot;

  const showToast: ShowToast = useCallback((kind, text) => {
    if (lockedRef.current) return;
    const id = newToastId();
    toastsDispatch({ type: 'add', toast: { id, kind, text } });
    setTimeout(() => toastsDispatch({ type: 'remove', id }), TOAST_LIFETIME_MS);
  }, []);

  const updates = useUpdates(showToast);
  const updatesRef = useRef(updates);
  updatesRef.current = updates;

  const ops = useMemo(
    () =>
      createAppOps({
        get: () => stateRef.current,
        library: libraryDispatch,
        chats: chatsDispatch,
        session: sessionDispatch,
        security: securityDispatch,
        settings: settingsDispatch,
        translation: translationDispatch,
        showToast,
        setLockedMirror: (locked) => {
          lockedRef.current = locked;
        },
        closeUpdatesForLock: () => updatesRef.current.closeForLock(),
        firstLoadStarted: () => firstLoadStartedRef.current,
        hasUnsavedChanges: () => unsavedRef.current,
      }),
    [showToast],
  );

  // React keeps every dispatcher the same for the component's life, so this is made once.
  const dispatch = useMemo(
    () => ({
      library: libraryDispatch,
      chats: chatsDispatch,
      session: sessionDispatch,
      security: securityDispatch,
      settings: settingsDispatch,
      translation: translationDispatch,
    }),
    [],
  );

  const layers: LayerRegistry = useMemo(
    () => ({
      add: () => {
        setLayerCount((n) => n + 1);
        return () => setLayerCount((n) => n - 1);
      },
    }),
    [],
  );

  return {
    library,
    chats,
    session,
    security,
    settingsState,
    translation,
    toasts,
    dispatch,
    lockedRef,
    firstLoadStartedRef,
    setUnsaved,
    showToast,
    updates,
    ops,
    layers,
    /** A full-window layer is shown: the frame's shortcuts (but the lock) are off. */
    fullWindowLayer: layerCount > 0,
  };
}

export type AppState = ReturnType<typeof useAppState>;
