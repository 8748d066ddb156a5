import type { RefObject } from 'react';
import type { CharacterSummary, Message } from '../../api/types';
import type { StreamText } from '../../state/streamText';
import ChatBackdrop from './ChatBackdrop';
import ChatPaneBottom, { type ChatPaneBottomProps } from './ChatPaneBottom';
import ChatPaneHeader, { type ChatPaneHeaderProps } from './ChatPaneHeader';
import ChatSettingsDialog, { type ChatSettingsDialogProps } from './ChatSettingsDialog';
import GreetingSwitcher from './GreetingSwitcher';
import MessageRow, { type ArmKind, type RowActions } from './MessageRow';
import StreamingRow from './StreamingRow';

export interface MessageListProps {
  character: CharacterSummary;
  listRef: RefObject<HTMLDivElement | null>;
  contentRef: RefObject<HTMLDivElement | null>;
  onScroll: () => void;
  /** The messages drawn. */
  shown: Message[];
  armed: { id: string; kind: ArmKind } | null;
  editingId: string | null;
  saving: boolean;
  streaming: boolean;
  chatReady: boolean;
  rowActions: RowActions;
  /** The reply streaming in, drawn while `streaming`. */
  text: StreamText;
  onOpenProfile: () => void;
  onGrow: () => void;
}

export interface ChatPaneViewProps {
  header: ChatPaneHeaderProps;
  greetings: { index: number; count: number; switching: boolean; onChoose: (index: number) => void } | null;
  list: MessageListProps;
  bottom: ChatPaneBottomProps;
  /** The chat settings dialog, while open. */
  settings: ChatSettingsDialogProps | null;
}

function MessageList(props: MessageListProps) {
  const { character, armed, editingId } = props;
  return (
    <div className="chat-list" ref={props.listRef} onScroll={props.onScroll}>
      <div className="chat-column" ref={props.contentRef}>
        {props.shown.map((m) => (
          <MessageRow
            key={m.id}
            message={m}
            characterName={character.name}
            avatar={character.avatar}
            armed={armed?.id === m.id ? armed.kind : null}
            editing={editingId === m.id}
            saving={props.saving && editingId === m.id}
            streaming={props.streaming}
            chatReady={props.chatReady}
            actions={props.rowActions}
          />
        ))}
        {props.streaming && (
          <StreamingRow
            text={props.text}
            characterName={character.name}
            avatar={character.avatar}
            onOpenProfile={props.onOpenProfile}
            onGrow={props.onGrow}
          />
        )}
      </div>
    </div>
  );
}

/** The open chat as drawn from values and callbacks. */
export default function ChatPaneView({ header, greetings, list, bottom, settings }: ChatPaneViewProps) {
  const { backdrop, character } = header;
  const drawBackdrop = backdrop.enabled && !!character.avatar;
  return (
    <section className={`chat-pane${drawBackdrop ? ' has-backdrop' : ''}`}>
      <ChatPaneHeader {...header} />
      {drawBackdrop && (
        <ChatBackdrop src={character.avatar!} opacity={backdrop.opacity} blur={backdrop.blur} fade={backdrop.fade} />
      )}
      {greetings && <GreetingSwitcher {...greetings} />}
      <MessageList {...list} />
      <ChatPaneBottom {...bottom} />
      {settings && <ChatSettingsDialog {...settings} />}
    </section>
  );
}
