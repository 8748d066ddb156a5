import { AlignLeft, ChevronDown } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { CommandClient, errorText } from '../../api/client';
import type { ChatSettings } from '../../api/types';
import { CHECK_MARK, LENGTH_PREFIX, REPLY_LENGTHS } from '../../texts/chats';
import { useMenuDismiss } from './useMenuDismiss';

interface Props {
  chatId: string;
  settings: ChatSettings;
  onError: (text: string | null) => void;
  onChatsChanged: () => void;
  onChatUpdated: () => Promise<void> | void;
}

export const lengthLabel = (id: string) => (REPLY_LENGTHS.find((l) => l.id === id) ?? REPLY_LENGTHS[1]).label;

/** The chat's reply length, changed at once and rolled back when the store fails. */
export default function ReplyLengthMenu({ chatId, settings, onError, onChatsChanged, onChatUpdated }: Props) {
  const stored = settings.replyLength || 'medium';
  const [length, setLength] = useState(stored);
  const [seen, setSeen] = useState({ chatId, stored });
  if (seen.chatId !== chatId || seen.stored !== stored) {
    setSeen({ chatId, stored });
    setLength(stored);
  }
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useMenuDismiss(ref, open, close);

  const choose = async (id: string) => {
    setOpen(false);
    if (id === length) return;
    const previous = length;
    setLength(id);
    onError(null);
    try {
      await CommandClient.updateChatSettings(chatId, { ...settings, replyLength: id });
      onChatsChanged();
      await onChatUpdated();
    } catch (e) {
      setLength(previous);
      onError(errorText(e));
    }
  };

  return (
    <div className="reply-length" ref={ref}>
      <button type="button" className="btn small ghost" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <AlignLeft size={13} aria-hidden />
        {`${LENGTH_PREFIX} ${lengthLabel(length)}`}
        <ChevronDown size={12} aria-hidden />
      </button>
      {open && (
        <div className="chat-pop reply-length-menu" role="menu">
          {REPLY_LENGTHS.map((l) => (
            <button
              key={l.id}
              type="button"
              role="menuitemradio"
              aria-checked={l.id === length}
              className={`menu-item two-line${l.id === length ? ' active' : ''}`}
              onClick={() => void choose(l.id)}
            >
              <span className="chat-menu-label">{l.label}</span>
              <span className="chat-menu-hint">{l.hint}</span>
              {l.id === length && <span className="chat-menu-check">{CHECK_MARK}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
