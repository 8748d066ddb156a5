import { ImagePlus } from 'lucide-react';
import { forwardRef, useImperativeHandle, useRef } from 'react';
import { readFileAsDataUrl } from '../lib/creator';
import { UPLOAD_PHOTO, UPLOAD_PHOTO_HINT } from '../texts/creator';

export interface PhotoSlotHandle {
  /** Opens the file picker. */
  pick(): void;
}

export interface PhotoSlotProps {
  photo: string | null;
  /** Receives the chosen file as a data URL; an unreadable file is dropped silently. */
  onPicked: (dataUrl: string) => void;
  disabled?: boolean;
}

/** The 3:4 photo slot: the photo, or a dashed button that opens the file picker. */
const PhotoSlot = forwardRef<PhotoSlotHandle, PhotoSlotProps>(function PhotoSlot({ photo, onPicked, disabled }, ref) {
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({ pick: () => input.current?.click() }), []);
  return (
    <div className="creator-photo-slot">
      {photo ? (
        <img src={photo} alt="" className="creator-photo" />
      ) : (
        <button type="button" className="creator-photo-empty" disabled={disabled} onClick={() => input.current?.click()}>
          <ImagePlus size={26} />
          <span className="creator-photo-title">{UPLOAD_PHOTO}</span>
          <span className="caption">{UPLOAD_PHOTO_HINT}</span>
        </button>
      )}
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        data-testid="creator-photo-input"
        onChange={async (e) => {
          const file = e.target.files?.[0];
          // Emptied so that choosing the same file again is noticed.
          e.target.value = '';
          if (!file) return;
          const url = await readFileAsDataUrl(file);
          if (url) onPicked(url);
        }}
      />
    </div>
  );
});

export default PhotoSlot;
