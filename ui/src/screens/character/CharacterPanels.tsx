import { Languages, MessagesSquare, RefreshCw, Sparkles, X } from 'lucide-react';
import type { ChatSummary, Id, Progress } from '../../api/types';
import Segmented from '../../components/Segmented';
import { ORIGINAL, dayMonthLabel, progressPercent } from '../../lib/character';
import * as T from '../../texts/character';

export interface CharacterChatsProps {
  chats: ChatSummary[];
  /** A chat titled with one of these names is shown as untitled. */
  names: string[];
  onOpenChat: (id: Id) => void;
}

/** The character's chats, newest first as given. */
export function CharacterChats({ chats, names, onOpenChat }: CharacterChatsProps) {
  return (
    <section className="character-chats">
      <div className="character-chats-title">
        <MessagesSquare size={14} />
        {T.CHATS_PREFIX}
        {chats.length}
      </div>
      <div className="character-chats-list">
        {chats.map((chat) => (
          <button type="button" key={chat.id} className="character-chat" onClick={() => onOpenChat(chat.id)}>
            <span className="character-chat-top">
              <span className="character-chat-title">{names.includes(chat.title) ? T.UNTITLED_CHAT : chat.title}</span>
              <span className="character-chat-date">{dayMonthLabel(chat.updatedAt)}</span>
            </span>
            <span className="character-chat-last">{chat.lastMessage || T.NO_MESSAGES_YET}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

export interface CharacterTranslateProps {
  translated: boolean;
  shownLang: string;
  targetLang: string;
  targetName: string;
  translating: boolean;
  progress: Progress | null;
  onShowLang: (lang: string) => void;
  onTranslate: () => void;
  onTranslateGreetings: () => void;
  onCancelTranslate: () => void;
}

/** The card's language: original or translation shown, translating it and the progress of that. */
export function CharacterTranslate(props: CharacterTranslateProps) {
  const { translated, shownLang, targetLang, targetName, translating } = props;
  const lowerName = targetName.toLowerCase();
  return (
    <section className="character-translate">
      <div className="character-translate-head">
        <div className="character-translate-title">
          <Languages size={14} />
          {T.CARD_LANGUAGE}
        </div>
        {translated && (
          <Segmented
            kind="group"
            items={[
              { id: ORIGINAL, label: T.ORIGINAL_LABEL },
              { id: targetLang, label: targetName },
            ]}
            value={shownLang}
            onSelect={props.onShowLang}
          />
        )}
      </div>
      <p className="character-translate-text">
        {translated ? T.SHOWN_TRANSLATION(lowerName) : T.TRANSLATE_HINT(lowerName)}
      </p>
      <div className="character-translate-actions">
        <button
          type="button"
          className={`btn${translated ? '' : ' primary'}`}
          disabled={translating}
          onClick={props.onTranslate}
        >
          {translating ? (
            <>
              <span className="spinner small" />
              {T.TRANSLATING}
            </>
          ) : translated ? (
            <>
              <RefreshCw size={14} />
              {T.TRANSLATE_AGAIN}
            </>
          ) : (
            <>
              <Sparkles size={14} />
              {T.TRANSLATE_TO(lowerName)}
            </>
          )}
        </button>
        <button
          type="button"
          className="btn small ghost character-translate-greetings"
          title={T.TRANSLATE_GREETINGS_TITLE}
          disabled={translating}
          onClick={props.onTranslateGreetings}
        >
          {translating ? <span className="spinner small" /> : <Languages size={13} />}
          {T.TRANSLATE_GREETINGS}
        </button>
      </div>
      {translating && <TranslateProgress progress={props.progress} onCancel={props.onCancelTranslate} />}
    </section>
  );
}

function TranslateProgress({ progress, onCancel }: { progress: Progress | null; onCancel: () => void }) {
  const percent = progressPercent(progress);
  return (
    <div className="character-progress">
      <div
        className="character-progress-bar"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <span style={{ width: `${Math.max(4, percent)}%` }} />
      </div>
      <span className="character-progress-text">{progress ? `${progress.done} / ${progress.total}` : T.PREPARING}</span>
      <button type="button" className="btn small" title={T.CANCEL_TRANSLATION_TITLE} onClick={onCancel}>
        <X size={13} />
        {T.CANCEL_TRANSLATION}
      </button>
    </div>
  );
}
