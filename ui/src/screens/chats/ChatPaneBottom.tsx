import { ArrowDown, Play, Settings as SettingsIcon, X } from 'lucide-react';
import type { RefObject } from 'react';
import type { ChatSettings } from '../../api/types';
import { isBlank } from '../../lib/whitespace';
import {
  CONTINUE,
  CONTINUE_TITLE,
  HIDE_ERROR,
  RETRY,
  SETUP_BUTTON,
  SETUP_TEXT,
  SETUP_TITLE,
  TO_LATEST,
} from '../../texts/chats';
import Composer, { type ComposerHandle } from './Composer';
import ReplyLengthMenu from './ReplyLengthMenu';
import { SuggestMenu, SuggestPanel } from './Suggestions';
import type { SuggestionsView } from './useSuggestions';

export interface ChatPaneBottomProps {
  chatId: string;
  characterName: string;
  nsfw: boolean;
  settings: ChatSettings;
  chatReady: boolean;
  streaming: boolean;
  showLatest: boolean;
  onToLatest: () => void;
  error: string | null;
  canRetry: boolean;
  onRetry: () => void;
  onHideError: () => void;
  /** Errors of the reply length menu. */
  onError: (message: string | null) => void;
  onChatsChanged: () => void;
  onChatUpdated: () => Promise<void> | void;
  suggestions: SuggestionsView;
  showContinue: boolean;
  onContinue: () => void;
  composer: string;
  composerRef: RefObject<ComposerHandle | null>;
  /** The hint under the composer, while the chat has no messages. */
  showHint: boolean;
  onComposerChange: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
  onOpenSettings: () => void;
}

function ErrorBar({ error, canRetry, onRetry, onHide }: { error: string; canRetry: boolean; onRetry: () => void; onHide: () => void }) {
  return (
    <div className="chat-error" role="alert">
      <span className="chat-error-text">{error}</span>
      {canRetry && (
        <button type="button" className="btn small" onClick={onRetry}>
          {RETRY}
        </button>
      )}
      <button type="button" className="icon-btn" title={HIDE_ERROR} aria-label={HIDE_ERROR} onClick={onHide}>
        <X size={13} aria-hidden />
      </button>
    </div>
  );
}

function SetupNotice({ onOpenSettings }: { onOpenSettings: () => void }) {
  return (
    <div className="setup-notice">
      <SettingsIcon size={18} aria-hidden />
      <div className="setup-notice-text">
        <div className="setup-notice-title">{SETUP_TITLE}</div>
        <div>{SETUP_TEXT}</div>
      </div>
      <button type="button" className="btn primary small" onClick={onOpenSettings}>
        {SETUP_BUTTON}
      </button>
    </div>
  );
}

/** Below the messages: "to latest", the error bar, the suggestions and tools, the composer. */
export default function ChatPaneBottom(props: ChatPaneBottomProps) {
  const { chatReady, suggestions } = props;
  return (
    <div className="chat-bottom">
      {props.showLatest && (
        <button type="button" className="to-latest" title={TO_LATEST} aria-label={TO_LATEST} onClick={props.onToLatest}>
          <ArrowDown size={15} aria-hidden />
        </button>
      )}
      <div className="chat-column">
        {props.error !== null && (
          <ErrorBar error={props.error} canRetry={props.canRetry} onRetry={props.onRetry} onHide={props.onHideError} />
        )}
        {suggestions.panel && chatReady && (
          <SuggestPanel
            panel={suggestions.panel}
            loading={suggestions.loading}
            onClose={suggestions.close}
            onPick={suggestions.pick}
          />
        )}
        {chatReady && (
          <div className="suggest-row">
            <SuggestMenu
              open={suggestions.menuOpen}
              nsfw={props.nsfw}
              canImprove={!isBlank(props.composer)}
              disabled={props.streaming || suggestions.loading}
              onToggle={suggestions.toggleMenu}
              onClose={suggestions.closeMenu}
              onChoose={suggestions.choose}
            />
            <ReplyLengthMenu
              chatId={props.chatId}
              settings={props.settings}
              onError={props.onError}
              onChatsChanged={props.onChatsChanged}
              onChatUpdated={props.onChatUpdated}
            />
            <div className="suggest-row-spacer" />
            {props.showContinue && (
              <button type="button" className="btn small ghost" title={CONTINUE_TITLE} onClick={props.onContinue}>
                <Play size={12} aria-hidden />
                {CONTINUE}
              </button>
            )}
          </div>
        )}
        {chatReady ? (
          <Composer
            ref={props.composerRef}
            value={props.composer}
            characterName={props.characterName}
            streaming={props.streaming}
            showHint={props.showHint}
            onChange={props.onComposerChange}
            onSend={props.onSend}
            onStop={props.onStop}
          />
        ) : (
          <SetupNotice onOpenSettings={props.onOpenSettings} />
        )}
      </div>
    </div>
  );
}
