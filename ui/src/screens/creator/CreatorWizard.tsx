import type { Id } from '../../api/types';
import { useFullWindowLayer } from '../../state/layers';

export interface CreatorWizardProps {
  onClose: () => void;
  /** Closes the window, reads characters and chats again and opens the new character. */
  onCreated: (characterId: Id) => void;
}

/** FIXME: placeholder body until the creator screens land. */
export default function CreatorWizard({ onClose }: CreatorWizardProps) {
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
