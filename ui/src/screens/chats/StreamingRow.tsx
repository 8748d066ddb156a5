import { memo, useLayoutEffect } from 'react';
import Avatar from '../../components/Avatar';
import { useStreamText, type StreamText } from '../../state/streamText';
import { PANE_SHOW_CHARACTER, TYPING } from '../../texts/chats';
import AssistantText from './AssistantText';

interface Props {
  text: StreamText;
  characterName: string;
  avatar: string | null;
  onOpenProfile: () => void;
  /** Called after each growth of the text is painted into the layout. */
  onGrow: () => void;
}

/** The reply that is streaming in; the only row that renders per delta. */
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
            <AssistantText text={value} streaming />
          )}
        </div>
      </div>
    </div>
  );
}

export default memo(StreamingRow);
