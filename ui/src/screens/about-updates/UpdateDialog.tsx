import { Download, X } from 'lucide-react';
import type { ReleaseEntry, UpdateCheck } from '../../api/types';
import Modal from '../../components/Modal';
import { dialogBlocks, formatReleaseDate, isDownloadable } from '../../state/updates';
import {
  CLOSE,
  DOWNLOAD_VERSION_PREFIX,
  EMPTY_CHANGES,
  HISTORY_SUBTITLE,
  HISTORY_TITLE,
  INSTALLED_PREFIX,
  MANUAL_INSTALL_HINT,
  NEW_INFIX,
  NEW_VERSION,
  REQUIRED_TEXT,
  UPDATE_TITLE,
  VERSION_HEADING_PREFIX,
  YOUR_VERSION,
} from '../../texts/updates';
import './UpdateDialog.css';

export interface UpdateDialogProps {
  update: UpdateCheck | null;
  /** While a list, the dialog shows the release history. */
  history: ReleaseEntry[] | null;
  /** Unless the update is required: closes the dialog and clears the history. */
  onClose: () => void;
  /** Opens the address. */
  onDownload: (url: string) => void;
}

function ReleaseList({ entries }: { entries: ReleaseEntry[] }) {
  return (
    <div className="update-releases">
      {entries.map((e, i) => (
        <section className="update-release" key={i}>
          <div className="update-release-head">
            <strong>{e.title || VERSION_HEADING_PREFIX + e.version}</strong>
            <span className="update-release-meta">
              {e.version} · {formatReleaseDate(e.publishedAt)}
            </span>
          </div>
          {e.notes.length > 0 && (
            <ul className="update-release-notes">
              {e.notes.map((n, j) => (
                <li key={j}>{n}</li>
              ))}
            </ul>
          )}
        </section>
      ))}
    </div>
  );
}

/**
 * The release notes of an update (update mode) or the whole release history
 * (history mode, while `history` is a list). A required update with a safe
 * download address blocks: no close button, no "Закрыть", and a press outside
 * does nothing; without one it closes like any other.
 */
export default function UpdateDialog({ update, history, onClose, onDownload }: UpdateDialogProps) {
  const historyMode = history !== null;
  const blocks = dialogBlocks(update, history);
  const list = historyMode ? history : (update?.releases ?? []);
  const notes = update?.notes.trim() ?? '';
  const download = !historyMode && update !== null && isDownloadable(update.downloadUrl) ? update.downloadUrl : null;

  return (
    <Modal
      overlayClassName="update-overlay"
      className="update-window anim-pop"
      labelledBy="update-title"
      onOverlayPress={blocks ? undefined : onClose}
      fullWindow
    >
      <header className="update-header">
        <span className="update-header-icon">
          <Download size={17} />
        </span>
        <div className="update-header-text">
          <h2 className="modal-title" id="update-title">
            {historyMode ? HISTORY_TITLE : UPDATE_TITLE}
          </h2>
          <div className="modal-subtitle">
            {historyMode
              ? HISTORY_SUBTITLE
              : `${INSTALLED_PREFIX}${update?.currentVersion ?? ''}${NEW_INFIX}${update?.latestVersion ?? ''}`}
          </div>
        </div>
        {!blocks && (
          <button className="icon-btn" title={CLOSE} aria-label={CLOSE} onClick={onClose}>
            <X size={16} />
          </button>
        )}
      </header>
      <div className="update-body">
        {!historyMode && update && (
          <div className="update-versions">
            <div>
              <strong>
                {YOUR_VERSION}
                {update.currentVersion}
              </strong>
            </div>
            <div>
              {NEW_VERSION}
              {update.latestVersion}
            </div>
            {blocks && <div className="update-required">{REQUIRED_TEXT}</div>}
          </div>
        )}
        {list.length > 0 ? (
          <ReleaseList entries={list} />
        ) : notes !== '' ? (
          <p className="update-notes">{notes}</p>
        ) : (
          <p className="update-empty">{EMPTY_CHANGES}</p>
        )}
        {download !== null && <div className="update-hint">{MANUAL_INSTALL_HINT}</div>}
      </div>
      {(!blocks || download !== null) && (
        <footer className="update-footer">
          {!blocks && (
            <button className="btn" onClick={onClose}>
              {CLOSE}
            </button>
          )}
          {download !== null && (
            <button className="btn primary" data-autofocus onClick={() => onDownload(download)}>
              <Download size={14} />
              {DOWNLOAD_VERSION_PREFIX}
              {update?.latestVersion}
            </button>
          )}
        </footer>
      )}
    </Modal>
  );
}
