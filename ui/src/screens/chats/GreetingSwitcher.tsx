import { ChevronDown, ChevronLeft, ChevronRight } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { GREETING_NEXT, GREETING_PREV, greetingItem, greetingOf } from '../../texts/chats';
import { useMenuDismiss } from './useMenuDismiss';

interface Props {
  index: number;
  count: number;
  switching: boolean;
  onChoose: (index: number) => void;
}

/** Steps through a fresh chat's greetings; the pane does the switching. */
export default function GreetingSwitcher({ index, count, switching, onChoose }: Props) {
  const [menu, setMenu] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setMenu(false), []);
  useMenuDismiss(ref, menu, close);
  const choose = (i: number) => {
    setMenu(false);
    onChoose(i);
  };
  return (
    <div className="greeting-switcher" ref={ref}>
      <button
        type="button"
        className="icon-btn"
        title={GREETING_PREV}
        aria-label={GREETING_PREV}
        disabled={switching}
        onClick={() => choose((index - 1 + count) % count)}
      >
        <ChevronLeft size={15} aria-hidden />
      </button>
      <button
        type="button"
        className="btn small ghost greeting-current"
        aria-haspopup="menu"
        aria-expanded={menu}
        disabled={switching}
        onClick={() => setMenu((m) => !m)}
      >
        {greetingOf(index + 1, count)}
        <ChevronDown size={13} aria-hidden />
      </button>
      <button
        type="button"
        className="icon-btn"
        title={GREETING_NEXT}
        aria-label={GREETING_NEXT}
        disabled={switching}
        onClick={() => choose((index + 1) % count)}
      >
        <ChevronRight size={15} aria-hidden />
      </button>
      {menu && (
        <div className="chat-pop greeting-menu" role="menu">
          {Array.from({ length: count }, (_, i) => (
            <button
              key={i}
              type="button"
              role="menuitem"
              className={`menu-item${i === index ? ' active' : ''}`}
              disabled={switching}
              onClick={() => choose(i)}
            >
              {greetingItem(i + 1)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
