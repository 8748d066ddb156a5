export interface AboutDialogProps {
  checkingUpdates: boolean;
  onClose: () => void;
  /** The update check in manual mode. */
  onCheckUpdates: () => void;
  onOpenHistory: () => void;
}

/** FIXME: placeholder body until the About dialog lands. */
export default function AboutDialog({ onClose }: AboutDialogProps) {
  return (
    <div className="overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal about-window" role="dialog" aria-label="О приложении">
        <header className="modal-header">
          <h2 className="modal-title">О приложении</h2>
          <button className="btn ghost" onClick={onClose}>
            Закрыть
          </button>
        </header>
        <div className="modal-body" />
      </div>
    </div>
  );
}
