import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { Message } from '../../api/types';
import { drawnAfterStep } from '../../lib/renderSteps';

/**
 * A long chat renders its latest messages first and earlier ones in steps
 * (`drawnAfterStep`) as the list is scrolled towards its top, so opening it
 * paints at once. Within this distance from the top the next earlier step
 * renders; a list whose drawn messages do not reach this far beyond the view
 * draws more at once.
 */
const EARLIER_DISTANCE = 400;
/** Below this distance from the bottom the list follows new text. */
const PIN_DISTANCE = 80;
/** The "to latest" button shows only when this much more content lies below. */
const LATEST_OVERFLOW = 120;

export interface MessageWindow {
  /** The scrolling list and its content, observed for growth. */
  listRef: RefObject<HTMLDivElement | null>;
  contentRef: RefObject<HTMLDivElement | null>;
  /** The messages drawn: all but the earliest `hiddenAbove`. */
  shown: Message[];
  showLatest: boolean;
  onScroll: () => void;
  /** The list follows new text again (a send). */
  pin: () => void;
  /** The list stays where it is (a restart). */
  unpin: () => void;
  /** "To latest": pinned, scrolled smoothly to the end. */
  toLatest: () => void;
  /** Scrolls to the end while pinned. Stable. */
  followIfPinned: () => void;
}

/**
 * Which messages of the open chat are drawn and where the list stands: pinned
 * to its end (following a growing reply), the steps of earlier messages drawn
 * as its top nears, and the anchor that keeps the messages in view in place
 * when earlier ones are added above.
 */
export function useMessageWindow(messages: Message[], streaming: boolean): MessageWindow {
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  const listRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  // A chat holding only its greeting opens at the top of that greeting.
  const pinned = useRef(messages.length > 1);
  const [showLatest, setShowLatest] = useState(false);
  // How many of the earliest messages are not drawn. Counted from the top, so
  // messages added at the end (a send, the re-read after a reply) are drawn
  // too and nothing drops out above what is in view.
  const [hiddenAbove, setHiddenAbove] = useState(() => messages.length - drawnAfterStep(messages, 0));
  const hiddenCount = Math.min(hiddenAbove, Math.max(0, messages.length - 1));
  const shown = hiddenCount > 0 ? messages.slice(hiddenCount) : messages;
  const drawEarlier = useCallback(
    () =>
      setHiddenAbove((hidden) => {
        const list = messagesRef.current;
        const drawn = list.length - Math.min(hidden, Math.max(0, list.length - 1));
        return list.length - drawnAfterStep(list, drawn);
      }),
    [],
  );
  // The scroll height before earlier messages were added above, so the
  // messages in view stay where they are.
  const anchor = useRef<number | null>(null);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    if (anchor.current !== null) {
      el.scrollTop += el.scrollHeight - anchor.current;
      anchor.current = null;
    }
    // Too little drawn to scroll towards the earlier ones: draw another step
    // before this one is painted (only where there is layout to measure).
    if (el.clientHeight > 0 && hiddenCount > 0 && el.scrollHeight - el.clientHeight < EARLIER_DISTANCE) {
      drawEarlier();
    }
  }, [hiddenCount, drawEarlier]);

  const scrollToBottom = useCallback((smooth = false) => {
    const el = listRef.current;
    if (!el) return;
    if (smooth && typeof el.scrollTo === 'function') el.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
    else el.scrollTop = el.scrollHeight;
  }, []);

  const followIfPinned = useCallback(() => {
    if (pinned.current) scrollToBottom();
  }, [scrollToBottom]);

  // Only the reader scrolling up unpins: a scroll event that finds a pinned
  // list short of its end without having moved up comes from content that
  // grew or a view that shrank, and the list follows instead.
  const lastScrollTop = useRef(0);
  // While "to latest" scrolls smoothly, its own steps are no growth to follow.
  const gliding = useRef(false);
  const onScroll = () => {
    const el = listRef.current;
    if (!el) return;
    const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    const movedUp = el.scrollTop < lastScrollTop.current - 1;
    lastScrollTop.current = el.scrollTop;
    if (distance < PIN_DISTANCE) gliding.current = false;
    if (pinned.current && !movedUp && !gliding.current && distance >= PIN_DISTANCE) {
      scrollToBottom();
      lastScrollTop.current = el.scrollTop;
    } else {
      pinned.current = distance < PIN_DISTANCE;
    }
    setShowLatest(!pinned.current && el.scrollHeight - el.clientHeight > LATEST_OVERFLOW);
    if (el.scrollTop < EARLIER_DISTANCE && hiddenCount > 0 && anchor.current === null) {
      anchor.current = el.scrollHeight;
      drawEarlier();
    }
  };

  const pin = useCallback(() => {
    pinned.current = true;
    setShowLatest(false);
  }, []);

  const unpin = useCallback(() => {
    pinned.current = false;
  }, []);

  const toLatest = () => {
    pin();
    gliding.current = true;
    scrollToBottom(true);
  };

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const el = listRef.current;
      if (!el) return;
      const overflow = el.scrollHeight - el.clientHeight;
      const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
      setShowLatest(overflow > LATEST_OVERFLOW && distance >= PIN_DISTANCE);
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  useLayoutEffect(followIfPinned, [messages.length, streaming, followIfPinned]);

  // Pictures loading or a growing reply change the content's size, and the
  // list itself shrinks when the area below it grows (an error bar, the
  // suggestions): a pinned list stays at the bottom through both.
  useEffect(() => {
    const content = contentRef.current;
    const list = listRef.current;
    if (!content || !list || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => followIfPinned());
    observer.observe(content);
    observer.observe(list);
    return () => observer.disconnect();
  }, [followIfPinned]);

  return { listRef, contentRef, shown, showLatest, onScroll, pin, unpin, toLatest, followIfPinned };
}
