// From start to a usable frame: the boot against the lock state, the first
// load once booted and unlocked, the second read of the library, and the
// routes a launch names (at start-up, and later launches handing theirs over).

import { useCallback, useEffect, useRef, useState } from 'react';
import { CommandClient as C, errorText } from '../../api/client';
import { listenEvent, LAUNCH_ROUTE } from '../../api/shell';
import type { SecurityStatus, StartupRoute } from '../../api/types';
import { FRAME_TIMING } from './timing';
import type { AppState } from './useAppState';

/** The first load's four calls, asked together and awaited together. */
function askFirstLoad() {
  // The lists go first: the back end answers these calls one after the
  // other, the lists are built ahead (and take the longest to reach the
  // page), and the settings' own reading would only hold them back.
  return Promise.allSettled([C.listCharacters(), C.listChats(), C.getSettings(), C.startupRoute()] as const);
}

// The lock state asked for before the first frame (askSecurityStatusEarly),
// until the boot takes it; and the first load it asked for, until the first
// load takes it.
let earlyStatus: Promise<SecurityStatus> | null = null;
let earlyFirstLoad: ReturnType<typeof askFirstLoad> | null = null;

/**
 * Asks for the lock state at once, before React draws its first frame: the
 * boot's own call would go out only after that frame is painted (an effect
 * runs after the paint), ~20 ms later at start-up. The next boot takes this
 * answer instead of asking again. When the answer lets the first load run
 * (unlocked, or a failed call, which the boot ends unlocked), the first
 * load's calls go the moment it is in, not after the boot's frame and
 * effects: the window builds and sends the lists while React draws.
 */
export function askSecurityStatusEarly(): void {
  const status = C.securityStatus();
  earlyStatus = status;
  // Registered before the boot's own handlers, so it runs before them.
  status.then(
    (s) => {
      if (!s.locked) earlyFirstLoad = askFirstLoad();
    },
    () => {
      earlyFirstLoad = askFirstLoad();
    },
  );
}

type Startup = Pick<AppState, 'dispatch' | 'lockedRef' | 'firstLoadStartedRef' | 'showToast' | 'ops' | 'security'>;

/** Opens a route's chat or character, and the routes of later launches once the first load is done. */
function useRoutes({ dispatch, lockedRef, showToast, ops, security }: Startup) {
  // Opens the chat or the character a start-up route names; false (with
  // the error shown) when it cannot be read.
  const openRoute = useCallback(
    async (route: StartupRoute): Promise<boolean> => {
      try {
        if (route.chatId) {
          dispatch.chats({ type: 'show', detail: await C.getChat(route.chatId) });
          dispatch.session({ type: 'screen', screen: 'chats' });
        } else if (route.characterId) {
          dispatch.library({ type: 'open', detail: await C.getCharacter(route.characterId), lastChat: null });
          dispatch.session({ type: 'screen', screen: 'characters' });
        }
        return true;
      } catch (e) {
        showToast('error', errorText(e));
        return false;
      }
    },
    [dispatch, showToast],
  );
  const firstLoadDoneRef = useRef(false);
  const laterRouteRef = useRef<StartupRoute | null>(null);
  const openLaterRoute = useCallback(() => {
    const route = laterRouteRef.current;
    if (!route || !firstLoadDoneRef.current || lockedRef.current) return;
    laterRouteRef.current = null;
    void ops.confirmLeave().then((leave) => leave && openRoute(route));
  }, [openRoute, ops, lockedRef]);

  // A later launch of the program hands its --chat / --character here; it
  // opens like a start-up route, once the first load is done and the
  // interface is unlocked (the newest one wins while it waits).
  useEffect(
    () =>
      listenEvent(LAUNCH_ROUTE, (route) => {
        laterRouteRef.current = route;
        openLaterRoute();
      }),
    [openLaterRoute],
  );
  const locked = security.locked;
  useEffect(() => {
    if (!locked) openLaterRoute();
  }, [locked, openLaterRoute]);

  /** The first load is over; with `openWaiting` a later launch's route that waited opens now. */
  const firstLoadDone = useCallback(
    (openWaiting: boolean) => {
      firstLoadDoneRef.current = true;
      if (openWaiting) openLaterRoute();
    },
    [openLaterRoute],
  );
  return { openRoute, firstLoadDone };
}

export function useStartup(app: Startup): void {
  const { dispatch, lockedRef, firstLoadStartedRef, showToast, ops } = app;
  const { booted, locked } = app.security;
  const { openRoute, firstLoadDone } = useRoutes(app);
  const [secondReadPending, setSecondReadPending] = useState(false);

  // Boot against the lock state. A failed call still ends the boot, unlocked:
  // the back end's lock gate keeps refusing commands whatever the page shows.
  useEffect(() => {
    let live = true;
    const status = earlyStatus ?? C.securityStatus();
    earlyStatus = null;
    status.then(
      (status) => {
        if (!live) return;
        lockedRef.current = status.locked;
        dispatch.security({ type: 'booted', status });
      },
      () => live && dispatch.security({ type: 'booted', status: null }),
    );
    return () => {
      live = false;
    };
  }, [dispatch, lockedRef]);

  // The first load, on the first entry into booted and unlocked.
  useEffect(() => {
    if (!booted || locked || firstLoadStartedRef.current) return;
    firstLoadStartedRef.current = true;
    void (async () => {
      const first = earlyFirstLoad ?? askFirstLoad();
      earlyFirstLoad = null;
      const [characters, chatList, s, route] = await first;
      const listsOk = s.status === 'fulfilled' && characters.status === 'fulfilled' && chatList.status === 'fulfilled';
      // Stored settings that were read are kept even when a list failed, so
      // that no later save writes the built-in defaults over them.
      if (s.status === 'fulfilled') dispatch.settings({ type: 'loaded', settings: s.value });
      else dispatch.settings({ type: 'fallback' });
      if (listsOk) {
        dispatch.library({ type: 'characters', characters: characters.value });
        dispatch.chats({ type: 'chats', chats: chatList.value });
      } else {
        const failed = [s, characters, chatList].find((r) => r.status === 'rejected') as PromiseRejectedResult;
        showToast('error', errorText(failed.reason));
      }
      if (route.status === 'rejected') {
        showToast('error', errorText(route.reason));
        firstLoadDone(false);
        return;
      }
      let routeOk = true;
      if (route.value?.chatId || route.value?.characterId) {
        routeOk = await openRoute(route.value);
      } else if (listsOk && !s.value.hasApiKey) {
        dispatch.session({ type: 'open', dialog: 'onboarding' });
      }
      if (listsOk && routeOk) setSecondReadPending(true);
      firstLoadDone(true);
    })();
  }, [booted, locked, showToast, openRoute, firstLoadDone, dispatch, firstLoadStartedRef]);

  // The second read of the library; dropped when the interface locks first.
  useEffect(() => {
    if (!secondReadPending) return;
    if (locked) {
      setSecondReadPending(false);
      return;
    }
    const timer = setTimeout(() => {
      setSecondReadPending(false);
      void ops.reloadCharacters();
    }, FRAME_TIMING.secondCharacterRead);
    return () => clearTimeout(timer);
  }, [secondReadPending, locked, ops]);
}
