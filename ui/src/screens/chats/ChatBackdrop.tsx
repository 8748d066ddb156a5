import { useLayoutEffect, useRef, useState } from 'react';
import { blurredPicture, cachedBlur, canBlurOnCanvas } from '../../lib/blurredPicture';

interface Props {
  src: string;
  opacity: number;
  blur: number;
  fade: boolean;
}

/**
 * The character's picture behind the chat, blurred. Where the canvas can blur,
 * the picture is blurred once per box size and blur value and shown as a plain
 * image (no live filter to repaint); elsewhere the image is blurred live.
 */
export default function ChatBackdrop({ src, opacity, blur, fade }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const painted = blur > 0 && canBlurOnCanvas();
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [copy, setCopy] = useState<string | null>(null);

  // The box's size, read before the first paint and on every resize.
  useLayoutEffect(() => {
    const el = box.current;
    if (!painted || !el) return;
    const read = () => {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) {
        setSize((s) => (s && s.width === r.width && s.height === r.height ? s : { width: r.width, height: r.height }));
      }
    };
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [painted, fade]);

  // A copy already painted shows in the same frame; a new one once drawn. The
  // previous copy stays up (stretched) while its successor is drawn.
  useLayoutEffect(() => {
    if (!painted || !size) return;
    const hit = cachedBlur(src, blur, size.width, size.height);
    if (hit) {
      setCopy(hit);
      return;
    }
    let live = true;
    void blurredPicture(src, blur, size.width, size.height).then((url) => {
      if (live) setCopy(url ?? src);
    });
    return () => {
      live = false;
    };
  }, [painted, src, blur, size]);

  return (
    <div ref={box} className={`chat-backdrop${fade ? ' fade' : ''}`} style={{ opacity }} aria-hidden>
      {painted ? (
        copy && <img src={copy} alt="" draggable={false} style={copy === src ? { filter: `blur(${blur}px) saturate(1.05)` } : undefined} />
      ) : (
        <img src={src} alt="" draggable={false} style={{ filter: `blur(${blur}px) saturate(1.05)` }} />
      )}
    </div>
  );
}
