import { Upload } from 'lucide-react';
import { DROP_FORMATS, DROP_TITLE } from '../texts/frame';

/** Shown while files are dragged over the window; it ignores the pointer. */
export default function DropOverlay() {
  return (
    <div className="drop-overlay" aria-hidden="true">
      <div className="drop-card">
        <Upload size={26} className="drop-icon" />
        <div className="drop-title">{DROP_TITLE}</div>
        <div className="drop-formats">{DROP_FORMATS}</div>
      </div>
    </div>
  );
}
