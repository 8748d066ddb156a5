import {
  Database,
  HardDrive,
  History,
  Info,
  Keyboard,
  KeyRound,
  RefreshCw,
  Shield,
  Trash2,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { APP_VERSION } from '../../api/client';
import { appVersion } from '../../api/shell';
import AppLogo from '../../components/AppLogo';
import Modal from '../../components/Modal';
import Segmented from '../../components/Segmented';
import * as T from '../../texts/updates';
import './AboutDialog.css';

export interface AboutDialogProps {
  checkingUpdates: boolean;
  onClose: () => void;
  /** The update check in manual mode. */
  onCheckUpdates: () => void;
  onOpenHistory: () => void;
  /**
   * The update banner while one is wanted: shown inside the dialog, above its
   * footer, since the corner banner gives way to an open dialog.
   */
  updateNotice?: ReactNode;
}

type Tab = 'about' | 'privacy';

const ABOUT_TABS: ReadonlyArray<{ id: Tab; label: ReactNode }> = [
  { id: 'about', label: T.TAB_ABOUT },
  {
    id: 'privacy',
    label: (
      <>
        <Shield size={12} />
        {T.TAB_PRIVACY}
      </>
    ),
  },
];

/**
 * "Linux · x86_64" from the machine the page runs on: WebKit answers
 * navigator.platform with the kernel's name and machine ("Linux x86_64").
 */
export function platformLabel(platform: string = navigator.platform): string {
  const [os, ...rest] = platform.trim().split(/\s+/);
  const arch = rest.join(' ');
  return arch ? `${os || 'Linux'} · ${arch}` : os || 'Linux';
}

function Section({ icon: Icon, label, children }: { icon: LucideIcon; label: string; children: ReactNode }) {
  return (
    <section className="about-section">
      <div className="about-label">
        <Icon size={13} />
        <span>{label}</span>
      </div>
      {children}
    </section>
  );
}

function AboutTab() {
  const tiles: Array<[string, string]> = [
    [T.TILE_PLATFORM, platformLabel()],
    [T.TILE_TECH, T.TECH_VALUE],
    [T.TILE_DATA, T.DATA_PATH],
    [T.TILE_KEY, T.KEY_STORE_VALUE],
  ];
  return (
    <>
      <p className="about-lead">{T.ABOUT_LEAD}</p>
      <Section icon={Info} label={T.HOW_LABEL}>
        <p>{T.HOW_TEXT}</p>
      </Section>
      <div className="about-grid">
        {tiles.map(([label, value]) => (
          <div className="about-tile" key={label}>
            <div className="about-tile-label">{label}</div>
            <div className="about-tile-value selectable">{value}</div>
          </div>
        ))}
      </div>
      <Section icon={Keyboard} label={T.KEYS_LABEL}>
        <div className="about-keys">
          {T.HOTKEYS.map(([cap, action]) => (
            <span className="about-key" key={cap}>
              <span className="about-keycap">{cap}</span>
              {action}
            </span>
          ))}
        </div>
      </Section>
      <Section icon={Database} label={T.THANKS_LABEL}>
        <p>{T.THANKS_SPEC}</p>
        <p>
          {T.THANKS_MODELS_PREFIX}
          {T.MODEL_SERVICE_URL}.
        </p>
        <p>{T.THANKS_AUTHORS}</p>
      </Section>
      <div className="about-footer">{T.FOOTER_LINE}</div>
    </>
  );
}

function PrivacyTab() {
  return (
    <>
      <p className="about-lead">{T.PRIVACY_LEAD}</p>
      <Section icon={HardDrive} label={T.LOCAL_LABEL}>
        <p>{T.LOCAL_TEXT}</p>
        <div className="about-path selectable">{T.DATA_PATH}</div>
      </Section>
      <Section icon={Info} label={T.SENT_LABEL}>
        <p>{T.SENT_TEXT}</p>
      </Section>
      <Section icon={KeyRound} label={T.KEY_LABEL}>
        <p>{T.KEY_TEXT}</p>
      </Section>
      <Section icon={Shield} label={T.STATS_LABEL}>
        <p>{T.STATS_TEXT}</p>
      </Section>
      <Section icon={Trash2} label={T.DELETE_LABEL}>
        <p>{T.DELETE_TEXT}</p>
      </Section>
      <div className="about-footer">{T.FOOTER_LINE}</div>
    </>
  );
}

/** What the app is, what stays on the computer, and the two update actions. */
export default function AboutDialog({ checkingUpdates, onClose, onCheckUpdates, onOpenHistory, updateNotice }: AboutDialogProps) {
  const [version, setVersion] = useState(APP_VERSION);
  const [tab, setTab] = useState<Tab>('about');

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && typeof v === 'string' && setVersion(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <Modal
      overlayClassName="overlay"
      className="about-window"
      label={T.ABOUT_LABEL}
      onOverlayPress={onClose}
      onEscape={onClose}
    >
      <header className="about-header">
        <div className="about-logo">
          <AppLogo size={48} />
        </div>
        <div className="about-heading">
          <h2 className="about-title">{T.ABOUT_TITLE}</h2>
          <div className="about-version">
            {T.VERSION_PREFIX}
            {version}
          </div>
        </div>
        <button className="icon-btn" title={T.CLOSE} aria-label={T.CLOSE} onClick={onClose}>
          <X size={16} />
        </button>
      </header>
      <div className="about-tabs">
        <Segmented kind="plain" items={ABOUT_TABS} value={tab} onSelect={setTab} />
      </div>
      <div className="about-body">{tab === 'about' ? <AboutTab /> : <PrivacyTab />}</div>
      {updateNotice && <div className="about-update-notice">{updateNotice}</div>}
      <footer className="about-footer-actions">
        <button className="btn ghost" onClick={onOpenHistory}>
          <History size={14} />
          {T.OPEN_HISTORY}
        </button>
        <button className="btn" onClick={onCheckUpdates} disabled={checkingUpdates}>
          {checkingUpdates ? <span className="spinner small" aria-hidden="true" /> : <RefreshCw size={14} />}
          {T.CHECK_UPDATES}
        </button>
        <span className="about-spacer" />
        <button className="btn primary" data-autofocus onClick={onClose}>
          {T.CLOSE}
        </button>
      </footer>
    </Modal>
  );
}
