import { ArrowUp, Square } from 'lucide-react';
import { forwardRef, memo, useImperativeHandle, useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { isBlank } from '../../lib/whitespace';
import { COMPOSER_HINT, SEND, STOP, composerPlaceholder } from '../../texts/chats';

export interface ComposerHandle {
  focus(): void;
}

interface Props {
  value: string;
  characterName: string;
  streaming: boolean;
  /** The hint under the field, shown while the chat has no messages. */
  showHint: boolean;
  onChange: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
}

const MAX_HEIGHT = 160;

function Composer({ value, characterName, streaming, showHint, onChange, onSend, onStop }: Props, ref: React.Ref<ComposerHandle>) {
  const area = useRef<HTMLTextAreaElement>(null);
  useImperativeHandle(ref, () => ({ focus: () => area.current?.focus() }), []);

  // The field grows with its text up to the cap, then scrolls.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_HEIGHT)}px`;
  }, [value]);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    onSend();
  };

  return (
    <>
      <form
        className="composer"
        onSubmit={(e) => {
          e.preventDefault();
          onSend();
        }}
      >
        <textarea
          ref={area}
          className="composer-text"
          rows={1}
          value={value}
          placeholder={composerPlaceholder(characterName)}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={onKey}
        />
        {streaming ? (
          <button type="button" className="composer-btn stop" title={STOP} aria-label={STOP} onClick={onStop}>
            <Square size={12} fill="currentColor" aria-hidden />
          </button>
        ) : (
          <button type="submit" className="composer-btn send" title={SEND} aria-label={SEND} disabled={isBlank(value)}>
            <ArrowUp size={16} aria-hidden />
          </button>
        )}
      </form>
      {showHint && <div className="composer-hint">{COMPOSER_HINT}</div>}
    </>
  );
}

export default memo(forwardRef(Composer));
