import { Image } from 'lucide-react';
import { useState } from 'react';
import type { Backdrop } from '../../lib/backdrop';
import { BACKDROP_BLUR, BACKDROP_FADE, BACKDROP_HIDE, BACKDROP_OPACITY, BACKDROP_SHOW } from '../../texts/chats';

interface Props {
  backdrop: Backdrop;
  hasAvatar: boolean;
  onChange: (patch: Partial<Backdrop>) => void;
}

/** Toggles the character backdrop; resting the pointer on it offers its settings. */
export default function BackdropControl({ backdrop, hasAvatar, onChange }: Props) {
  const [hover, setHover] = useState(false);
  const title = backdrop.enabled ? BACKDROP_HIDE : BACKDROP_SHOW;
  const percent = Math.round(backdrop.opacity * 100);
  return (
    <div className="hover-control" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <button
        type="button"
        className={`icon-btn${backdrop.enabled ? ' active' : ''}`}
        title={title}
        aria-label={title}
        aria-pressed={backdrop.enabled}
        disabled={!hasAvatar}
        onClick={() => onChange({ enabled: !backdrop.enabled })}
      >
        <Image size={15} aria-hidden />
      </button>
      {hover && hasAvatar && (
        <div className="hover-popover backdrop-popover">
          <label className="backdrop-row">
            <span className="backdrop-caption">
              {BACKDROP_OPACITY}
              <b>{`${percent}%`}</b>
            </span>
            <input
              type="range"
              min={5}
              max={60}
              step={1}
              value={percent}
              onChange={(e) => onChange({ opacity: Number(e.target.value) / 100 })}
            />
          </label>
          <label className="backdrop-row">
            <span className="backdrop-caption">
              {BACKDROP_BLUR}
              <b>{`${Math.round(backdrop.blur)} px`}</b>
            </span>
            <input
              type="range"
              min={0}
              max={30}
              step={1}
              value={Math.round(backdrop.blur)}
              onChange={(e) => onChange({ blur: Number(e.target.value) })}
            />
          </label>
          <label className="backdrop-switch-row">
            <span>{BACKDROP_FADE}</span>
            <button
              type="button"
              role="switch"
              aria-checked={backdrop.fade}
              className={`switch${backdrop.fade ? ' on' : ''}`}
              onClick={() => onChange({ fade: !backdrop.fade })}
            />
          </label>
        </div>
      )}
    </div>
  );
}
