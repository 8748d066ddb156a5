import { Sparkles, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { nextPhraseIndex } from '../lib/creator';
import { LOADING_CANCEL, LOADING_CANCELLING, LOADING_LABEL, LOADING_PHRASES } from '../texts/creator';

/** How long one phrase stays. */
export const PHRASE_INTERVAL_MS = 3000;

export interface CreatorLoadingOverlayProps {
  /** Stops the covered request; may take a while. */
  onCancel: () => Promise<unknown> | void;
}

/** Covers the creator window while a whole card is being written. */
export default function CreatorLoadingOverlay({ onCancel }: CreatorLoadingOverlayProps) {
  const [phrase, setPhrase] = useState(() => nextPhraseIndex(LOADING_PHRASES.length, null));
  const [cancelling, setCancelling] = useState(false);
  const cancellingRef = useRef(false);

  useEffect(() => {
    const timer = setInterval(() => setPhrase((current) => nextPhraseIndex(LOADING_PHRASES.length, current)), PHRASE_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);

  const cancel = async () => {
    if (cancellingRef.current) return;
    cancellingRef.current = true;
    setCancelling(true);
    try {
      await onCancel();
    } catch {
      // The owner reports failures of its own cancel action.
    } finally {
      cancellingRef.current = false;
      setCancelling(false);
    }
  };

  return (
    <div className="creator-loading" role="dialog" aria-modal="true" aria-label={LOADING_LABEL}>
      <div className="creator-loading-panel">
        <div className="creator-loading-row">
          <span className="creator-loading-badge" aria-hidden="true">
            <Sparkles size={20} />
          </span>
          <span key={phrase} className="creator-loading-phrase">
            {LOADING_PHRASES[phrase]}
          </span>
        </div>
        <button type="button" className="btn" onClick={() => void cancel()} disabled={cancelling}>
          {cancelling ? <span className="spinner small" /> : <X size={14} />}
          {cancelling ? LOADING_CANCELLING : LOADING_CANCEL}
        </button>
      </div>
    </div>
  );
}
