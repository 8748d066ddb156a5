import { Pencil, RefreshCw, Trash2 } from 'lucide-react';
import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Message } from '../../api/types';
import Avatar from '../../components/Avatar';
import {
  EDIT_CANCEL,
  EDIT_HINT,
  EDIT_SAVE,
  MSG_DELETE,
  MSG_DELETE_ARMED,
  MSG_EDIT,
  MSG_REGENERATE_ARMED,
  MSG_REGENERATE_ASSISTANT,
  MSG_REGENERATE_USER,
  PANE_SHOW_CHARACTER,
} from '../../texts/chats';
import AssistantText from './AssistantText';

export type ArmKind = 'regenerate' | 'delete';

/** The value of `data-armed-action` on the armed button. */
export const armedAction = (kind: ArmKind, id: string) => `${kind}:${id}`;

/** Stable callbacks of the pane; they read the pane's current state themselves. */
export interface RowActions {
  edit(id: string): void;
  cancelEdit(): void;
  saveEdit(id: string, text: string): void;
  arm(id: string, kind: ArmKind): void;
  openProfile(): void;
}

export interface MessageRowProps {
  message: Message;
  characterName: string;
  avatar: string | null;
  /** The armed action of this row, or null. */
  armed: ArmKind | null;
  editing: boolean;
  saving: boolean;
  streaming: boolean;
  chatReady: boolean;
  actions: RowActions;
}

const editorRows = (text: string) => Math.min(12, Math.max(3, text.split('\n').length + 1));

function Editor({ message, saving, actions }: { message: Message; saving: boolean; actions: RowActions }) {
  const [text, setText] = useState(message.content);
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      actions.cancelEdit();
    } else if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      if (!saving) actions.saveEdit(message.id, text);
    }
  };
  return (
    <div className="msg-editor">
      <textarea
        ref={ref}
        className="msg-editor-text"
        value={text}
        rows={editorRows(text)}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <div className="msg-editor-bar">
        <span className="msg-editor-hint">{EDIT_HINT}</span>
        <button type="button" className="btn small" disabled={saving} onClick={() => actions.cancelEdit()}>
          {EDIT_CANCEL}
        </button>
        <button
          type="button"
          className="btn small primary"
          disabled={saving}
          onClick={() => actions.saveEdit(message.id, text)}
        >
          {saving && <span className="spinner small" aria-hidden />}
          {EDIT_SAVE}
        </button>
      </div>
    </div>
  );
}

function MessageRow({ message, characterName, avatar, armed, editing, saving, streaming, chatReady, actions }: MessageRowProps) {
  const user = message.role === 'user';
  const regenTitle = armed === 'regenerate' ? MSG_REGENERATE_ARMED : user ? MSG_REGENERATE_USER : MSG_REGENERATE_ASSISTANT;
  const deleteTitle = armed === 'delete' ? MSG_DELETE_ARMED : MSG_DELETE;
  return (
    <div className={`msg ${user ? 'msg-user' : 'msg-assistant'}${editing ? ' editing' : ''}`} data-message-id={message.id}>
      {!user && (
        <button type="button" className="msg-avatar" title={PANE_SHOW_CHARACTER} onClick={() => actions.openProfile()}>
          <Avatar src={avatar} name={characterName} size={30} height={40} radius={8} />
        </button>
      )}
      <div className="msg-body">
        {editing ? (
          <Editor message={message} saving={saving} actions={actions} />
        ) : (
          <>
            {user ? <div className="msg-bubble">{message.content}</div> : <div className="msg-bubble"><AssistantText text={message.content} /></div>}
            <div className="msg-actions">
              <button type="button" className="icon-btn" title={MSG_EDIT} aria-label={MSG_EDIT} disabled={streaming} onClick={() => actions.edit(message.id)}>
                <Pencil size={13} aria-hidden />
              </button>
              <button
                type="button"
                className={`icon-btn${armed === 'regenerate' ? ' armed armed-accent' : ''}`}
                title={regenTitle}
                aria-label={regenTitle}
                disabled={streaming || !chatReady}
                data-armed-action={armed === 'regenerate' ? armedAction('regenerate', message.id) : undefined}
                onClick={() => actions.arm(message.id, 'regenerate')}
              >
                <RefreshCw size={13} aria-hidden />
              </button>
              <button
                type="button"
                className={`icon-btn danger${armed === 'delete' ? ' armed armed-danger' : ''}`}
                title={deleteTitle}
                aria-label={deleteTitle}
                disabled={streaming}
                data-armed-action={armed === 'delete' ? armedAction('delete', message.id) : undefined}
                onClick={() => actions.arm(message.id, 'delete')}
              >
                <Trash2 size={13} aria-hidden />
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export default memo(MessageRow);
