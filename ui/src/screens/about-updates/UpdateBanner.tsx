import { Download, History, X } from 'lucide-react';
import type { UpdateCheck } from '../../api/types';
import { isDownloadable } from '../../state/updates';
import { BANNER_NO_NOTES, BANNER_PREFIX, DOWNLOAD, LATER, WHATS_NEW } from '../../texts/updates';
import './UpdateBanner.css';

export interface UpdateBannerProps {
  update: UpdateCheck;
  /** Hides the banner, clears the history, opens the update dialog. */
  onOpen: () => void;
  /** Opens the update's downloadUrl. */
  onDownload: () => void;
  /** Postpones the update. */
  onDismiss: () => void;
  /** Drawn in the flow of a dialog (About) instead of the window's corner. */
  inline?: boolean;
}

/** The non-blocking notice of an optional update, in the window's bottom-right corner or inside About. */
export default function UpdateBanner({ update, onOpen, onDownload, onDismiss, inline = false }: UpdateBannerProps) {
  return (
    <div className={`update-banner${inline ? ' inline' : ' anim-slide'}`} role="status">
      <div className="update-banner-text">
        <strong className="update-banner-title">
          {BANNER_PREFIX}
          {update.latestVersion}
        </strong>
        <span className="update-banner-notes">{update.notes || BANNER_NO_NOTES}</span>
      </div>
      <div className="update-banner-actions">
        <button className="btn small" onClick={onOpen}>
          <History size={13} />
          {WHATS_NEW}
        </button>
        {isDownloadable(update.downloadUrl) && (
          <button className="btn small primary" onClick={onDownload}>
            <Download size={13} />
            {DOWNLOAD}
          </button>
        )}
        <button className="icon-btn small" title={LATER} aria-label={LATER} onClick={onDismiss}>
          <X size={14} />
        </button>
      </div>
    </div>
  );
}
