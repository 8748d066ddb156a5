import { Check, X } from 'lucide-react';
import { useRef, useState, type PointerEvent } from 'react';
import {
  OUTPUT_HEIGHT,
  OUTPUT_QUALITY,
  OUTPUT_TYPE,
  OUTPUT_WIDTH,
  STAGE_HEIGHT,
  STAGE_WIDTH,
  ZOOM_MAX,
  ZOOM_MIN,
  ZOOM_STEP,
  clampZoom,
  cropLayout,
  dragOffset,
  sourceRect,
  zoomOffset,
  type NaturalSize,
  type Offset,
} from '../lib/crop';
import {
  CROP_APPLY,
  CROP_CANCEL,
  CROP_CLOSE,
  CROP_DIALOG_LABEL,
  CROP_HINT,
  CROP_OPEN_FAILED,
  CROP_RENDER_FAILED,
  CROP_TITLE,
  CROP_ZOOM,
} from '../texts/crop';
import Modal from './Modal';
import './CropDialog.css';

export interface CropDialogProps {
  /** The picture as a data URL. */
  src: string;
  onCancel: () => void;
  /** Receives the 768x1024 JPEG as a data URL. */
  onDone: (dataUrl: string) => void;
}

/** Draws the shown rectangle into the output canvas; null when that fails. */
function renderCrop(image: HTMLImageElement, size: NaturalSize, zoom: number, offset: Offset): string | null {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = OUTPUT_WIDTH;
    canvas.height = OUTPUT_HEIGHT;
    const context = canvas.getContext('2d');
    if (!context) return null;
    const rect = sourceRect(size, zoom, offset);
    context.drawImage(image, rect.x, rect.y, rect.width, rect.height, 0, 0, OUTPUT_WIDTH, OUTPUT_HEIGHT);
    const url = canvas.toDataURL(OUTPUT_TYPE, OUTPUT_QUALITY);
    // A canvas that could not be allocated exports as "data:," or as PNG.
    return url.startsWith(`data:${OUTPUT_TYPE}`) ? url : null;
  } catch {
    return null;
  }
}

/** Chooses a 3:4 frame of a picture and hands it back as a 768x1024 JPEG. */
export default function CropDialog({ src, onCancel, onDone }: CropDialogProps) {
  const imageRef = useRef<HTMLImageElement>(null);
  // Each state belongs to the source it was made for, so a new `src` starts
  // over without an effect that could run after the new picture's load event.
  const [loadedImage, setLoadedImage] = useState<{ src: string; width: number; height: number } | null>(null);
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const [applyFailed, setApplyFailed] = useState(false);
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Offset>({ x: 0, y: 0 });
  const [dragging, setDragging] = useState(false);
  const lastPointer = useRef<{ x: number; y: number } | null>(null);

  const size: NaturalSize =
    loadedImage && loadedImage.src === src ? { width: loadedImage.width, height: loadedImage.height } : null;
  const error = failedSrc === src ? CROP_OPEN_FAILED : applyFailed ? CROP_RENDER_FAILED : null;
  const layout = cropLayout(size, zoom, offset);
  const loaded = size !== null;

  const onLoad = () => {
    const image = imageRef.current;
    setApplyFailed(false);
    setZoom(1);
    setOffset({ x: 0, y: 0 });
    if (!image || image.naturalWidth <= 0 || image.naturalHeight <= 0) {
      setFailedSrc(src);
      return;
    }
    setLoadedImage({ src, width: image.naturalWidth, height: image.naturalHeight });
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!loaded) return;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // The pointer may already be gone; the drag still follows moves over the stage.
    }
    lastPointer.current = { x: event.clientX, y: event.clientY };
    setDragging(true);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const last = lastPointer.current;
    if (!last) return;
    const dx = event.clientX - last.x;
    const dy = event.clientY - last.y;
    lastPointer.current = { x: event.clientX, y: event.clientY };
    setOffset((current) => dragOffset(size, zoom, current, dx, dy));
  };

  const endDrag = () => {
    lastPointer.current = null;
    setDragging(false);
  };

  const onZoom = (value: number) => {
    const next = clampZoom(value);
    setOffset((current) => zoomOffset(size, next, current));
    setZoom(next);
  };

  const apply = () => {
    const image = imageRef.current;
    if (!image || !loaded) return;
    const url = renderCrop(image, size, zoom, offset);
    if (url === null) setApplyFailed(true);
    else onDone(url);
  };

  return (
    <Modal overlayClassName="crop-overlay" className="crop-window" label={CROP_DIALOG_LABEL} fullWindow>
      <div className="crop-header">
        <div>
          <div className="crop-title">{CROP_TITLE}</div>
          <div className="crop-hint">{CROP_HINT}</div>
        </div>
        <button type="button" className="icon-btn" title={CROP_CLOSE} aria-label={CROP_CLOSE} onClick={onCancel}>
          <X size={16} />
        </button>
      </div>

      <div
        className={`crop-stage${dragging ? ' is-dragging' : ''}`}
        style={{ width: STAGE_WIDTH, height: STAGE_HEIGHT }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
        data-testid="crop-stage"
      >
        <img
          key={src}
          ref={imageRef}
          className="crop-image"
          src={src}
          alt=""
          draggable={false}
          onLoad={onLoad}
          onError={() => setFailedSrc(src)}
          style={{
            left: layout.left,
            top: layout.top,
            width: layout.width,
            height: layout.height,
            visibility: loaded ? 'visible' : 'hidden',
          }}
        />
        <div className="crop-grid" aria-hidden="true">
          <span className="crop-grid-v" style={{ left: '33.333%' }} />
          <span className="crop-grid-v" style={{ left: '66.667%' }} />
          <span className="crop-grid-h" style={{ top: '33.333%' }} />
          <span className="crop-grid-h" style={{ top: '66.667%' }} />
        </div>
        {error && (
          <div className="crop-error" role="alert">
            {error}
          </div>
        )}
      </div>

      <label className="crop-zoom">
        <span>{CROP_ZOOM}</span>
        <input
          type="range"
          min={ZOOM_MIN}
          max={ZOOM_MAX}
          step={ZOOM_STEP}
          value={zoom}
          onChange={(event) => onZoom(Number(event.currentTarget.value))}
        />
        <span className="crop-zoom-value">{Math.round(zoom * 100)}%</span>
      </label>

      <div className="crop-footer">
        <button type="button" className="btn" onClick={onCancel}>
          {CROP_CANCEL}
        </button>
        <button type="button" className="btn primary" disabled={!loaded} onClick={apply}>
          <Check size={14} />
          {CROP_APPLY}
        </button>
      </div>
    </Modal>
  );
}
