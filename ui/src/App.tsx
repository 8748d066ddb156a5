import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { PanelLeftOpen } from 'lucide-react';
import { CommandClient as C, errorText } from './api/client';
import {
  listenDragDrop,
  listenEvent,
  setNativeTheme,
  CHARACTERS_CHANGED,
  LAUNCH_ROUTE,
  TRANSLATE_PROGRESS,
} from './api/shell';
import type { Progress, StartupRoute } from './api/types';
import BootScreen from './components/BootScreen';
import CropDialog from './components/CropDialog';
import DropOverlay from './components/DropOverlay';
import LockScreen from './components/LockScreen';
import Sidebar from './components/Sidebar';
import Toasts from './components/Toasts';
import AboutDialog from './screens/about-updates/AboutDialog';
import UpdateBanner from './screens/about-updates/UpdateBanner';
import UpdateDialog from './screens/about-updates/UpdateDialog';
import CharacterDetailView from './screens/character/CharacterDetailView';
import ChatsView from './screens/chats/ChatsView';
import AiEditDialog from './screens/creator/AiEditDialog';
import CreatorWizard from './screens/creator/CreatorWizard';
import QuickCreateDialog from './screens/creator/QuickCreateDialog';
import CharactersView from './screens/library/CharactersView';
import Onboarding from './screens/onboarding/Onboarding';
import SettingsDialog from './screens/settings/SettingsDialog';
import { chatsReducer, initialChats } from './state/chats';
import { useKeyStatus } from './state/keyStatus';
import { LayerContext, type LayerRegistry } from './state/layers';
import { initialLibrary, libraryReducer } from './state/library';
import { newToastId, TOAST_LIFETIME_MS, toastsReducer, type ShowToast } from './state/notifications';
import { createAppOps, type Snapshot } from './state/ops';
import { initialSecurity, securityReducer } from './state/security';
import { initialSession, sessionReducer } from './state/session';
import { initialSettings, settingsReducer, shownTheme } from './state/settings';
import { readSidebarOpen } from './state/storage';
import { initialTranslation, translationReducer } from './state/translation';
import { useUpdates } from './state/updates';
import { useShortcuts } from './useShortcuts';
import * as T from './texts/frame';
import './App.css';

/** Delays of the frame's one-shot and repeating timers, in milliseconds. */
export const FRAME_TIMING = {
  secondCharacterRead: 1200,
  updateCheck: 4500,
  heartbeat: 5000,
  idleCheck: 15000,
} as const;

const DARK_QUERY = '(prefers-color-scheme: dark)';

function useSystemDark(): boolean {
  const query = () => typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
  const [dark, setDark] = useState(query);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(DARK_QUERY);
    const onChange = () => setDark(list.matches);
    list.addEventListener?.('change', onChange);
    return () => list.removeEventListener?.('change', onChange);
  }, []);
  return dark;
}

/** The root of the interface: all shared state, the frame, the dialogs, the timers. */
export default function App() {
  const [library, libraryDispatch] = useReducer(libraryReducer, initialLibrary);
  const [chats, chatsDispatch] = useReducer(chatsReducer, initialChats);
  const [session, sessionDispatch] = useReducer(sessionReducer, undefined, () => initialSession(readSidebarOpen()));
  const [security, securityDispatch] = useReducer(securityReducer, initialSecurity);
  const [settingsState, settingsDispatch] = useReducer(settingsReducer, initialSettings);
  const [translation, translationDispatch] = useReducer(translationReducer, initialTranslation);
  const [toasts, toastsDispatch] = useReducer(toastsReducer, []);
  const [secondReadPending, setSecondReadPending] = useState(false);
  const [layerCount, setLayerCount] = useState(0);
  const systemDark = useSystemDark();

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

  const layers: LayerRegistry = useMemo(
    () => ({
      add: () => {
        setLayerCount((n) => n + 1);
        return () => setLayerCount((n) => n - 1);
      },
    }),
    [],
  );

  const { booted, locked } = security;
  const pinEnabled = security.status.pinEnabled;
  const settings = settingsState.settings;
  const loaded = settings !== null;
  const openCharacter = library.openCharacter;
  const aiEditShown = session.aiEditId !== null && openCharacter?.id === session.aiEditId;

  // Opens the chat or the character a start-up route names; false (with
  // the error shown) when it cannot be read.
  const openRoute = useCallback(
    async (route: StartupRoute): Promise<boolean> => {
      try {
        if (route.chatId) {
          chatsDispatch({ type: 'show', detail: await C.getChat(route.chatId) });
          sessionDispatch({ type: 'screen', screen: 'chats' });
        } else if (route.characterId) {
          libraryDispatch({ type: 'open', detail: await C.getCharacter(route.characterId), lastChat: null });
          sessionDispatch({ type: 'screen', screen: 'characters' });
        }
        return true;
      } catch (e) {
        showToast('error', errorText(e));
        return false;
      }
    },
    [showToast],
  );
  const firstLoadDoneRef = useRef(false);
  const laterRouteRef = useRef<StartupRoute | null>(null);
  const openLaterRoute = useCallback(() => {
    const route = laterRouteRef.current;
    if (!route || !firstLoadDoneRef.current || lockedRef.current) return;
    laterRouteRef.current = null;
    void ops.confirmLeave().then((leave) => leave && openRoute(route));
  }, [openRoute, ops]);

  // Boot against the lock state. A failed call still ends the boot, unlocked:
  // the back end's lock gate keeps refusing commands whatever the page shows.
  useEffect(() => {
    let live = true;
    C.securityStatus().then(
      (status) => {
        if (!live) return;
        lockedRef.current = status.locked;
        securityDispatch({ type: 'booted', status });
      },
      () => live && securityDispatch({ type: 'booted', status: null }),
    );
    return () => {
      live = false;
    };
  }, []);

  // The first load, on the first entry into booted and unlocked.
  useEffect(() => {
    if (!booted || locked || firstLoadStartedRef.current) return;
    firstLoadStartedRef.current = true;
    void (async () => {
      const [s, characters, chatList, route] = await Promise.allSettled([
        C.getSettings(),
        C.listCharacters(),
        C.listChats(),
        C.startupRoute(),
      ]);
      const listsOk = s.status === 'fulfilled' && characters.status === 'fulfilled' && chatList.status === 'fulfilled';
      // Stored settings that were read are kept even when a list failed, so
      // that no later save writes the built-in defaults over them.
      if (s.status === 'fulfilled') settingsDispatch({ type: 'loaded', settings: s.value });
      else settingsDispatch({ type: 'fallback' });
      if (listsOk) {
        libraryDispatch({ type: 'characters', characters: characters.value });
        chatsDispatch({ type: 'chats', chats: chatList.value });
      } else {
        const failed = [s, characters, chatList].find((r) => r.status === 'rejected') as PromiseRejectedResult;
        showToast('error', errorText(failed.reason));
      }
      if (route.status === 'rejected') {
        showToast('error', errorText(route.reason));
        firstLoadDoneRef.current = true;
        return;
      }
      let routeOk = true;
      if (route.value?.chatId || route.value?.characterId) {
        routeOk = await openRoute(route.value);
      } else if (listsOk && !s.value.hasApiKey) {
        sessionDispatch({ type: 'open', dialog: 'onboarding' });
      }
      if (listsOk && routeOk) setSecondReadPending(true);
      firstLoadDoneRef.current = true;
      openLaterRoute();
    })();
  }, [booted, locked, showToast, openRoute, openLaterRoute]);

  // A later launch of the program hands its --chat / --character here; it
  // opens like a start-up route, once the first load is done and the
  // interface is unlocked (the newest one wins while it waits).
  useEffect(() => listenEvent(LAUNCH_ROUTE, (route) => {
    laterRouteRef.current = route;
    openLaterRoute();
  }), [openLaterRoute]);
  useEffect(() => {
    if (!locked) openLaterRoute();
  }, [locked, openLaterRoute]);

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

  // Theme: the setting once loaded, the desktop preference before.
  const theme = shownTheme(loaded ? settings.theme : 'system', systemDark);
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    if (loaded) setNativeTheme(theme);
  }, [theme, loaded]);

  useShortcuts({
    active: booted && !locked,
    blocked: layerCount > 0,
    pinEnabled,
    onLock: () => void ops.lockNow(),
    onSettings: ops.openSettings,
    onCharacters: () => ops.navigate('characters'),
    onChats: () => ops.navigate('chats'),
  });

  // Idle lock.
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

  const key = useKeyStatus(settings, locked, (model) => C.testApiKey(null, model));

  // The automatic update check: once per run, after a quiet 4,500 ms.
  const updateCheckStarted = useRef(false);
  const onboardingOpen = session.dialogs.onboarding;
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

  // Events of the back end.
  useEffect(
    () => listenEvent(TRANSLATE_PROGRESS, (progress: Progress) => translationDispatch({ type: 'progress', progress })),
    [],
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
          sessionDispatch({ type: 'drop', active: true });
          break;
        case 'drop':
          sessionDispatch({ type: 'drop', active: false });
          void ops.importPaths(Array.isArray(event.paths) ? event.paths : []);
          break;
        default:
          sessionDispatch({ type: 'drop', active: false });
      }
    });
    return () => {
      stop();
      sessionDispatch({ type: 'drop', active: false });
    };
  }, [booted, locked, onboardingOpen, ops]);

  if (!booted) return <BootScreen />;
  if (locked && !loaded) return <LockScreen onUnlocked={() => void ops.afterUnlock()} />;
  if (!settings) return <BootScreen />;

  const openChat = chats.openChat;
  const chatReady =
    settings.hasApiKey && ((openChat?.settings.model ?? '').trim() !== '' || settings.chatModel.trim() !== '');
  const update = updates.update;
  const bannerShown = updates.bannerShown && update !== null && update.updateAvailable && !update.required;
  const updateBanner = (inline: boolean) =>
    update && (
      <UpdateBanner
        update={update}
        inline={inline}
        onOpen={updates.openDialog}
        onDownload={() => void updates.openDownload(update.downloadUrl)}
        onDismiss={updates.postponeUpdate}
      />
    );

  return (
    <LayerContext.Provider value={layers}>
      <div
        className={`app${locked ? ' is-locked' : ''}${session.sidebarOpen ? '' : ' sidebar-collapsed'}${bannerShown ? ' banner-shown' : ''}`}
        inert={locked}
        aria-hidden={locked || undefined}
      >
        {session.sidebarOpen ? (
          <Sidebar
            screen={session.screen}
            characterCount={library.characters.length}
            chatCount={chats.chats.length}
            hasKey={settings.hasApiKey}
            keyStatus={key.status}
            keyError={key.error}
            recentChats={chats.chats.slice(0, 5)}
            theme={theme}
            pinEnabled={pinEnabled}
            onOpenChat={ops.openChatScreen}
            onThemeChange={(t) => void ops.changeTheme(t)}
            onNavigate={ops.navigate}
            onOpenSettings={ops.openSettings}
            onOpenAbout={() => sessionDispatch({ type: 'open', dialog: 'about' })}
            onLock={() => void ops.lockNow()}
            onCollapse={() => ops.setSidebarOpen(false)}
          />
        ) : (
          <button
            className="show-sidebar"
            title={T.SIDEBAR_SHOW}
            aria-label={T.SIDEBAR_SHOW}
            onClick={() => ops.setSidebarOpen(true)}
          >
            <PanelLeftOpen size={16} />
          </button>
        )}
        <main
          className="main"
          data-view={session.screen === 'chats' ? 'chats' : openCharacter ? 'character' : 'library'}
        >
          {session.screen === 'characters' ? (
            openCharacter ? (
              <CharacterDetailView
                detail={openCharacter}
                targetLang={settings.targetLang}
                userName={settings.userName}
                progress={translation.progress[openCharacter.id] ?? null}
                translating={translation.translating[openCharacter.id] ?? false}
                lastChat={library.lastChat}
                chats={chats.chats.filter((c) => c.characterId === openCharacter.id)}
                onBack={() => libraryDispatch({ type: 'close' })}
                onTranslate={() => void ops.translate('card')}
                onTranslateGreetings={() => void ops.translate('greetings')}
                onCancelTranslate={() => void ops.cancelTranslate()}
                onAiEdit={() => sessionDispatch({ type: 'aiEdit', id: openCharacter.id })}
                onExport={(lang) => void ops.exportFromDetail(lang)}
                onDelete={() => void ops.deleteCharacter(openCharacter.id, openCharacter.card.name)}
                onDuplicate={() => void ops.duplicateCharacter(openCharacter.id, true)}
                onOpenChat={(id) => {
                  sessionDispatch({ type: 'screen', screen: 'chats' });
                  libraryDispatch({ type: 'close' });
                  void ops.openChat(id);
                }}
                onContinueChat={ops.continueLastChat}
                onStartChat={(index) => void ops.startChat(index)}
                onSaveFields={ops.saveFields}
                onToggleNsfw={ops.toggleNsfw}
                onReplaceImage={() => void ops.replaceImage()}
                onUnsavedChange={setUnsaved}
              />
            ) : (
              <CharactersView
                characters={library.characters}
                importing={library.importing}
                onOpen={(id) => void ops.openCharacter(id)}
                onImport={() => void ops.importViaDialog()}
                onCreate={() => sessionDispatch({ type: 'open', dialog: 'wizard' })}
                onQuickCreate={() => sessionDispatch({ type: 'open', dialog: 'quickCreate' })}
                onDownload={(summary) => void ops.exportFromLibrary(summary)}
                onDuplicate={(summary) => void ops.duplicateCharacter(summary.id, false)}
                onDelete={(summary) => void ops.deleteCharacter(summary.id, summary.name)}
              />
            )
          ) : (
            <ChatsView
              locked={locked}
              chats={chats.chats}
              selectedId={chats.selectedId}
              detail={openChat}
              chatReady={chatReady}
              targetLang={settings.targetLang}
              models={settingsState.models}
              modelsLoading={settingsState.modelsLoading}
              globalProfile={settings}
              onSelect={(id) => void ops.openChat(id)}
              onBack={() => chatsDispatch({ type: 'close' })}
              onRenameChat={(id, title) => void ops.renameChat(id, title)}
              onPinChat={(id, pinned) => void ops.pinChat(id, pinned)}
              onNewChat={() => {
                sessionDispatch({ type: 'screen', screen: 'characters' });
                libraryDispatch({ type: 'close' });
              }}
              onDeleteChat={(id) => void ops.deleteChat(id)}
              onOpenSettings={ops.openSettings}
              onOpenProfile={(id) => void ops.openCharacter(id)}
              onChatsChanged={() => void ops.reloadChats()}
              onChatUpdated={ops.reloadOpenChat}
              onRefreshModels={() => void ops.loadModels()}
            />
          )}
        </main>
        {session.dropActive && <DropOverlay />}
        {session.dialogs.settings && (
          <SettingsDialog
            settings={settings}
            models={settingsState.models}
            modelsLoading={settingsState.modelsLoading}
            pinEnabled={pinEnabled}
            onClose={() => sessionDispatch({ type: 'close', dialog: 'settings' })}
            onSave={ops.saveSettings}
            onRefreshModels={() => void ops.loadModels()}
            onDeleteAllCharacters={ops.deleteAllCharacters}
            onDeleteAllChats={ops.deleteAllChats}
            onDeleteAllSettings={ops.deleteAllSettings}
            onPinChanged={(enabled) => securityDispatch({ type: 'pinChanged', enabled })}
            onLockNow={() => void ops.lockNow()}
          />
        )}
        {session.dialogs.wizard && (
          <CreatorWizard
            onClose={() => sessionDispatch({ type: 'close', dialog: 'wizard' })}
            onCreated={(id) => void ops.created(id)}
          />
        )}
        {session.dialogs.quickCreate && (
          <QuickCreateDialog
            onClose={() => sessionDispatch({ type: 'close', dialog: 'quickCreate' })}
            onCreated={(id) => void ops.created(id)}
          />
        )}
        {aiEditShown && openCharacter && (
          <AiEditDialog
            detail={openCharacter}
            onClose={() => sessionDispatch({ type: 'aiEdit', id: null })}
            onApplied={() => void ops.aiEditApplied()}
          />
        )}
        {session.dialogs.onboarding && (
          <Onboarding settings={settings} onFinish={ops.finishOnboarding} />
        )}
        {session.cropSource !== null && openCharacter && (
          <CropDialog
            src={session.cropSource}
            onCancel={() => sessionDispatch({ type: 'crop', src: null })}
            onDone={(url) => void ops.finishCrop(url)}
          />
        )}
        {session.dialogs.about && (
          <AboutDialog
            checkingUpdates={updates.checking}
            onClose={() => sessionDispatch({ type: 'close', dialog: 'about' })}
            onCheckUpdates={() => void updates.runUpdateCheck(true)}
            onOpenHistory={() => void updates.openReleaseHistory()}
            updateNotice={bannerShown && updateBanner(true)}
          />
        )}
        {bannerShown && !session.dialogs.about && updateBanner(false)}
        {updates.dialogOpen && (
          <UpdateDialog
            update={update}
            history={updates.history}
            onClose={updates.closeDialog}
            onDownload={(url) => void updates.openDownload(url)}
          />
        )}
        <Toasts toasts={toasts} />
      </div>
      {locked && <LockScreen onUnlocked={() => void ops.afterUnlock()} />}
    </LayerContext.Provider>
  );
}
