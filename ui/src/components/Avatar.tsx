import { initials } from '../lib/initials';
import { releaseImageOnUnmount } from '../lib/releaseImage';
import './Avatar.css';

export interface AvatarProps {
  src?: string | null;
  name: string;
  size?: number;
  height?: number;
  radius?: number;
}

/** A character's picture covering the box, or the initials of its name. */
export default function Avatar({ src, name, size = 40, height, radius = 10 }: AvatarProps) {
  const style = { width: size, height: height ?? size, borderRadius: radius, fontSize: size * 0.34 };
  return (
    <div className="avatar" style={style} aria-hidden="true">
      {src ? <img ref={releaseImageOnUnmount} src={src} alt="" draggable={false} /> : initials(name)}
    </div>
  );
}
