import { memo, useLayoutEffect, useMemo } from 'react';
import Avatar from '../../components/Avatar';
import Prose from '../../components/Prose';
import { createStreamLayout } from '../../lib/streamLayout';
import { useStreamText, type StreamText } from '../../state/streamText';
import { PANE_SHOW_CHARACTER, TYPING } from '../../texts/chats';

interface Props {
  text: StreamText;
  characterName: string;
  avatar: string | null;
  onOpenProfile: () => void;
  /** Called after each growth of the text is painted into the layout. */
  onGrow: () => void;
}

/** One piece of an over-long open block: drawn once, kept while later pieces grow. */
const PlainPiece = memo(function PlainPiece({ text }: { text: string }) {
  return <span className="stream-plain-piece">{text}</span>;
});

/**
 * The reply streaming in, drawn through `createStreamLayout`: settled blocks
 * are drawn once and kept, only the open last block is drawn again per growth.
 */
function StreamedText({ value }: { value: string }) {
  const layout = useMemo(() => createStreamLayout(), []);
  const parts = layout.update(value);
  return (
    <div className="chat-prose streaming stream-parts">
      {parts.settled.map((block, i) => (
        <Prose key={i} text={block} />
      ))}
      {parts.plain ? (
        <div className="prose stream-plain">
          {parts.plain.map((piece, i) => (
            <PlainPiece key={i} text={piece} />
          ))}
        </div>
      ) : (
        parts.open !== '' && <Prose key="open" text={parts.open} />
      )}
    </div>
  );
}

/** The reply that is streaming in; the only row that renders per frame of deltas. */
function StreamingRow({ text, characterName, avatar, onOpenProfile, onGrow }: Props) {
  const value = useStreamText(text);
  useLayoutEffect(() => {
    onGrow();
  }, [value, onGrow]);
  return (
    <div className="msg msg-assistant msg-streaming" aria-live="polite">
      <button type="button" className="msg-avatar" title={PANE_SHOW_CHARACTER} onClick={onOpenProfile}>
        <Avatar src={avatar} name={characterName} size={30} height={40} radius={8} />
      </button>
      <div className="msg-body">
        <div className="msg-bubble">
          {value === '' ? (
            <div className="msg-typing">
              <span>{TYPING}</span>
              <span className="typing-dots" aria-hidden>
                <i />
                <i />
                <i />
              </span>
            </div>
          ) : (
            <StreamedText value={value} />
          )}
        </div>
      </div>
    </div>
  );
}

export default memo(StreamingRow);
