import { PanelLeftOpen } from 'lucide-react';
import { CommandClient as C } from './api/client';
import BootScreen from './components/BootScreen';
import DropOverlay from './components/DropOverlay';
import LockScreen from './components/LockScreen';
import Sidebar from './components/Sidebar';
import Toasts from './components/Toasts';
import FrameDialogs from './screens/frame/FrameDialogs';
import FrameMain from './screens/frame/FrameMain';
import { useAppState } from './state/app/useAppState';
import { useBackground } from './state/app/useBackground';
import { useStartup } from './state/app/useStartup';
import { useTheme } from './state/app/useTheme';
import { useKeyStatus } from './state/keyStatus';
import { LayerContext } from './state/layers';
import { useShortcuts } from './useShortcuts';
import * as T from './texts/frame';
import './App.css';

/** The root of the interface: the shared state, the frame, the dialogs, the timers. */
export default function App() {
  const app = useAppState();
  const { library, chats, session, security, settingsState, ops, updates } = app;
  const { booted, locked } = security;
  const pinEnabled = security.status.pinEnabled;
  const settings = settingsState.settings;

  useStartup(app);
  const theme = useTheme(settings);
  useShortcuts({
    active: booted && !locked,
    blocked: app.fullWindowLayer,
    pinEnabled,
    onLock: () => void ops.lockNow(),
    onSettings: ops.openSettings,
    onCharacters: () => ops.navigate('characters'),
    onChats: () => ops.navigate('chats'),
  });
  useBackground(app);
  const key = useKeyStatus(settings, locked, (model) => C.testApiKey(null, model));

  if (!booted) return <BootScreen />;
  if (locked && !settings) return <LockScreen onUnlocked={() => void ops.afterUnlock()} />;
  if (!settings) return <BootScreen />;

  const update = updates.update;
  const bannerShown = updates.bannerShown && update !== null && update.updateAvailable && !update.required;

  return (
    <LayerContext.Provider value={app.layers}>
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
            onOpenAbout={() => app.dispatch.session({ type: 'open', dialog: 'about' })}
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
        <FrameMain {...app} settings={settings} locked={locked} />
        {session.dropActive && <DropOverlay />}
        <FrameDialogs {...app} settings={settings} pinEnabled={pinEnabled} bannerShown={bannerShown} />
        <Toasts toasts={app.toasts} />
      </div>
      {locked && <LockScreen onUnlocked={() => void ops.afterUnlock()} />}
    </LayerContext.Provider>
  );
}
