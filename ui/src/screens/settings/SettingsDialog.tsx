import type { ModelInfo, SettingsWithKey } from '../../api/types';

export interface SettingsDialogProps {
  settings: SettingsWithKey;
  models: ModelInfo[];
  modelsLoading: boolean;
  pinEnabled: boolean;
  onClose: () => void;
  /**
   * Tests and stores a new key when `key` is a non-empty text, saves the
   * settings, reads them back and closes the dialog. Rejects with the error
   * text, which the dialog shows.
   */
  onSave: (settings: SettingsWithKey, key: string | null) => Promise<void>;
  onRefreshModels: () => void;
  /** The dialog asks for confirmation itself; these reject with the error text. */
  onDeleteAllCharacters: () => Promise<void>;
  onDeleteAllChats: () => Promise<void>;
  onDeleteAllSettings: () => Promise<void>;
  /** Stores the new PIN state in the security status. */
  onPinChanged: (enabled: boolean) => void;
  onLockNow: () => void;
}

/** FIXME: placeholder body until the settings dialog lands. */
export default function SettingsDialog({ onClose }: SettingsDialogProps) {
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal settings-window" role="dialog" aria-label="Настройки">
        <header className="modal-header">
          <h2 className="modal-title">Настройки</h2>
          <button className="btn ghost" onClick={onClose}>
            Закрыть
          </button>
        </header>
        <div className="modal-body" />
      </div>
    </div>
  );
}
