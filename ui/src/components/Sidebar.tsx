import { Info, Lock, MessagesSquare, Moon, PanelLeftClose, Settings as Gear, Sun, Users } from 'lucide-react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../api/shell';
import type { ChatSummary, Id } from '../api/types';
import type { KeyStatus } from '../state/keyStatus';
import type { Screen } from '../state/session';
import type { ShownTheme } from '../state/settings';
import * as T from '../texts/frame';
import { KEY_LOCK, KEY_SETTINGS } from '../texts/keys';
import AppLogo from './AppLogo';
import Avatar from './Avatar';
import './Sidebar.css';

export interface SidebarProps {
  screen: Screen;
  characterCount: number;
  chatCount: number;
  hasKey: boolean;
  keyStatus: KeyStatus;
  keyError: string;
  /** The first five chats of the list. */
  recentChats: ChatSummary[];
  theme: ShownTheme;
  pinEnabled: boolean;
  onOpenChat: (id: Id) => void;
  onThemeChange: (theme: ShownTheme) => void;
  onNavigate: (screen: Screen) => void;
  onOpenSettings: () => void;
  onOpenAbout: () => void;
  onLock: () => void;
  onCollapse: () => void;
}

const DOT: Record<KeyStatus, string> = {
  ok: 'ok',
  checking: 'checking',
  error: 'error',
  unconfigured: 'warn',
  missing: 'warn',
};

function keyLabel(status: KeyStatus, hasKey: boolean): string {
  switch (status) {
    case 'ok':
      return T.KEY_OK;
    case 'checking':
      return T.KEY_CHECKING;
    case 'error':
      return T.KEY_ERROR;
    case 'unconfigured':
      return T.KEY_UNCONFIGURED;
    case 'missing':
      return hasKey ? T.KEY_STORED : T.KEY_ADD;
  }
}

export default function Sidebar(props: SidebarProps) {
  const { screen, theme, keyStatus } = props;
  const keyTitle = keyStatus === 'error' ? props.keyError || T.KEY_ERROR : T.KEY_TITLE;
  const recents = props.recentChats.slice(0, 5);
  return (
    <aside className="sidebar" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
      <div className="sidebar-drag" />
      <div className="brand">
        <AppLogo size={28} />
        <span className="brand-name">{T.PRODUCT_NAME}</span>
        <button className="icon-btn" title={T.SIDEBAR_HIDE} aria-label={T.SIDEBAR_HIDE} onClick={props.onCollapse}>
          <PanelLeftClose size={16} />
        </button>
      </div>
      <nav className="nav" aria-label={T.NAV_LABEL}>
        <button
          className={`nav-item${screen === 'characters' ? ' active' : ''}`}
          aria-current={screen === 'characters' ? 'page' : undefined}
          onClick={() => props.onNavigate('characters')}
        >
          <Users size={15} />
          <span>{T.NAV_CHARACTERS}</span>
          <span className="nav-count">{props.characterCount}</span>
        </button>
        <button
          className={`nav-item${screen === 'chats' ? ' active' : ''}`}
          aria-current={screen === 'chats' ? 'page' : undefined}
          onClick={() => props.onNavigate('chats')}
        >
          <MessagesSquare size={15} />
          <span>{T.NAV_CHATS}</span>
          <span className="nav-count">{props.chatCount}</span>
        </button>
      </nav>
      {recents.length > 0 && (
        <div className="sidebar-recents">
          <div className="recents-caption">{T.RECENTS}</div>
          {recents.map((chat) => (
            <button key={chat.id} className="recent-item" title={chat.title} onClick={() => props.onOpenChat(chat.id)}>
              <Avatar src={chat.avatar} name={chat.characterName} size={18} height={22} radius={5} />
              <span className="recent-name">{chat.characterName}</span>
            </button>
          ))}
        </div>
      )}
      <div className="sidebar-spacer" />
      <div className="sidebar-footer">
        <div className="sidebar-theme" role="group" aria-label={T.THEME_LABEL}>
          <button
            className={theme === 'light' ? 'active' : undefined}
            title={T.THEME_LIGHT_TITLE}
            aria-pressed={theme === 'light'}
            onClick={() => props.onThemeChange('light')}
          >
            <Sun size={13} />
            {T.THEME_LIGHT}
          </button>
          <button
            className={theme === 'dark' ? 'active' : undefined}
            title={T.THEME_DARK_TITLE}
            aria-pressed={theme === 'dark'}
            onClick={() => props.onThemeChange('dark')}
          >
            <Moon size={13} />
            {T.THEME_DARK}
          </button>
        </div>
        <button className="key-status" title={keyTitle} onClick={props.onOpenSettings}>
          <span className={`status-dot ${DOT[keyStatus]}`} />
          <span className="key-label">{keyLabel(keyStatus, props.hasKey)}</span>
        </button>
        {props.pinEnabled && (
          <button className="footer-item" title={T.LOCK_ITEM_TITLE} onClick={props.onLock}>
            <Lock size={15} />
            <span>{T.LOCK_ITEM}</span>
            <kbd>{KEY_LOCK}</kbd>
          </button>
        )}
        <button className="footer-item" onClick={props.onOpenAbout}>
          <Info size={15} />
          <span>{T.ABOUT_ITEM}</span>
        </button>
        <button className="footer-item" onClick={props.onOpenSettings}>
          <Gear size={15} />
          <span>{T.SETTINGS_ITEM}</span>
          <kbd>{KEY_SETTINGS}</kbd>
        </button>
      </div>
    </aside>
  );
}
