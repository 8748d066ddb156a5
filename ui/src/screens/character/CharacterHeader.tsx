import { ChevronLeft, Copy, Download, MessageCircle, Pencil, Plus, Sparkles, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import * as T from '../../texts/character';

export interface CharacterHeaderProps {
  title: string;
  specVersion: string;
  nsfw: boolean;
  /** Null: not editing; else whether the edit is being saved. */
  editSaving: boolean | null;
  aiEditEligible: boolean;
  /** The AI edit button's title: its label, or why it is unavailable. */
  aiTitle: string;
  hasLastChat: boolean;
  onBack: () => void;
  onCancelEdit: () => void;
  onSave: () => void;
  onAiEdit: () => void;
  onEdit: () => void;
  onExport: () => void;
  onContinueChat: () => void;
  onStartChat: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

/** The page's title bar: back, the name and badges, and the page's commands (or cancel/save while editing). */
export default function CharacterHeader(props: CharacterHeaderProps) {
  const editing = props.editSaving !== null;
  return (
    <header
      className="view-header character-header"
      onMouseDown={startWindowDrag}
      onDoubleClick={toggleMaximizeOnDoubleClick}
    >
      <button
        type="button"
        className="icon-btn"
        title={T.BACK}
        aria-label={T.BACK}
        onClick={props.onBack}
        disabled={editing}
      >
        <ChevronLeft size={18} />
      </button>
      <h1 className="view-title character-title">
        <span className="character-title-text">{props.title}</span>
        <span className="badge">{props.specVersion}</span>
        {props.nsfw && <span className="badge">{T.NSFW_BADGE}</span>}
      </h1>
      <div className="character-actions">
        {editing ? (
          <EditActions saving={props.editSaving === true} onCancelEdit={props.onCancelEdit} onSave={props.onSave} />
        ) : (
          <PageActions {...props} />
        )}
      </div>
    </header>
  );
}

interface EditActionsProps {
  saving: boolean;
  onCancelEdit: () => void;
  onSave: () => void;
}

function EditActions({ saving, onCancelEdit, onSave }: EditActionsProps) {
  return (
    <>
      <button type="button" className="btn" onClick={onCancelEdit} disabled={saving}>
        {T.CANCEL}
      </button>
      <button type="button" className="btn primary" onClick={onSave} disabled={saving}>
        {saving && <span className="spinner small" />}
        {T.SAVE}
      </button>
    </>
  );
}

function PageActions(props: CharacterHeaderProps) {
  return (
    <>
      <span className="character-ai-wrap" title={props.aiTitle}>
        <button
          type="button"
          className="btn character-ai"
          aria-label={T.AI_EDIT_LABEL}
          title={props.aiTitle}
          disabled={!props.aiEditEligible}
          onClick={props.onAiEdit}
        >
          <Sparkles size={14} />
          <span className="character-ai-text">{T.AI_EDIT}</span>
        </button>
      </span>
      <LabeledButton className="btn" label={T.EDIT} icon={<Pencil size={14} />} onClick={props.onEdit} />
      <LabeledButton className="btn" label={T.EXPORT} icon={<Download size={14} />} onClick={props.onExport} />
      {props.hasLastChat ? (
        <>
          <LabeledButton
            className="btn primary"
            label={T.CONTINUE_CHAT}
            textClass="character-primary-text"
            icon={<MessageCircle size={14} />}
            onClick={props.onContinueChat}
          />
          <LabeledButton
            className="btn small"
            label={T.NEW_CHAT}
            icon={<Plus size={13} />}
            onClick={props.onStartChat}
          />
        </>
      ) : (
        <LabeledButton
          className="btn primary"
          label={T.TO_CHAT}
          textClass="character-primary-text"
          icon={<MessageCircle size={14} />}
          onClick={props.onStartChat}
        />
      )}
      <LabeledButton
        className="icon-btn"
        label={T.DUPLICATE}
        textClass={null}
        icon={<Copy size={15} />}
        onClick={props.onDuplicate}
      />
      <LabeledButton
        className="icon-btn danger"
        label={T.DELETE}
        textClass={null}
        icon={<Trash2 size={15} />}
        onClick={props.onDelete}
      />
    </>
  );
}

interface LabeledButtonProps {
  className: string;
  /** Title, accessible name and caption. */
  label: string;
  icon: ReactNode;
  /** The caption's class (the header's narrow layout hides captions by it); null: an icon only. */
  textClass?: string | null;
  onClick: () => void;
}

/** A header command: its icon, then its caption. */
function LabeledButton({ className, label, icon, textClass = 'character-action-text', onClick }: LabeledButtonProps) {
  return (
    <button type="button" className={className} title={label} aria-label={label} onClick={onClick}>
      {icon}
      {textClass !== null && <span className={textClass}>{label}</span>}
    </button>
  );
}
