import type { CharacterDetail } from '../../api/types';
import { useFullWindowLayer } from '../../state/layers';

export interface AiEditDialogProps {
  /** The open character. */
  detail: CharacterDetail;
  onClose: () => void;
  /** Closes the dialog, reloads the character and the lists, confirms the change. */
  onApplied: () => void;
}

/** FIXME: placeholder body until the creator screens land. */
export default function AiEditDialog({ onClose }: AiEditDialogProps) {
  useFullWindowLayer();
  return (
    <div className="full-layer creator-overlay" role="dialog">
      <div className="empty-state">
        <button className="btn" onClick={onClose}>
          Закрыть
        </button>
      </div>
    </div>
  );
}
