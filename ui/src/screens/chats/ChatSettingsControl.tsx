import { SlidersHorizontal } from 'lucide-react';
import { useState } from 'react';
import { CHAT_DELETE, CHAT_RESTART, CHAT_SETTINGS, CHAT_SETTINGS_CURRENT } from '../../texts/chats';

interface Props {
  streaming: boolean;
  onOpen: () => void;
  onRestart: () => void;
  onDelete: () => void;
}

/** Opens the chat's settings; resting the pointer on it offers restart and deletion. */
export default function ChatSettingsControl({ streaming, onOpen, onRestart, onDelete }: Props) {
  const [hover, setHover] = useState(false);
  const run = (action: () => void) => {
    setHover(false);
    action();
  };
  return (
    <div className="hover-control" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <button type="button" className="icon-btn" title={CHAT_SETTINGS} aria-label={CHAT_SETTINGS} onClick={() => run(onOpen)}>
        <SlidersHorizontal size={15} aria-hidden />
      </button>
      {hover && (
        <div className="hover-popover chat-pop header-menu" role="menu">
          <button type="button" role="menuitem" className="menu-item" onClick={() => run(onOpen)}>
            {CHAT_SETTINGS_CURRENT}
          </button>
          <button type="button" role="menuitem" className="menu-item" disabled={streaming} onClick={() => run(onRestart)}>
            {CHAT_RESTART}
          </button>
          <button type="button" role="menuitem" className="menu-item danger" onClick={() => run(onDelete)}>
            {CHAT_DELETE}
          </button>
        </div>
      )}
    </div>
  );
}
