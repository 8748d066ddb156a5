import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorText } from '../../api/client';
import type { ChatSettings, ModelInfo, Settings } from '../../api/types';
import Modal from '../../components/Modal';
import ModelCombo from '../../components/ModelCombo';
import Segmented from '../../components/Segmented';
import {
  CLOSE,
  DLG_AGE,
  DLG_AS_PROFILE,
  DLG_AS_SETTINGS,
  DLG_AUTHOR_NOTE,
  DLG_AUTHOR_NOTE_FIELD,
  DLG_AUTHOR_NOTE_HINT,
  DLG_AUTHOR_NOTE_PLACEHOLDER,
  DLG_CANCEL,
  DLG_DESCRIPTION,
  DLG_MODEL,
  DLG_MODEL_HINT,
  DLG_MODEL_SECTION,
  DLG_MODELS_LOADING,
  DLG_PROFILE,
  DLG_PROFILE_HINT,
  DLG_REPLY_LENGTH,
  DLG_RESET,
  DLG_SAVE,
  DLG_SUBTITLE,
  DLG_TABS,
  DLG_TITLE,
  DLG_TOKENS_HINT,
  DLG_USER_NAME,
  DLG_USER_PLACEHOLDER,
  REPLY_LENGTHS,
  asProfile,
} from '../../texts/chats';

export interface ChatSettingsDialogProps {
  settings: ChatSettings;
  /** The global profile; only its user fields are read. */
  profile: Pick<Settings, 'userName' | 'userAge' | 'userDescription'> | null;
  models: readonly ModelInfo[];
  modelsLoading: boolean;
  onRefreshModels: () => void;
  onClose: () => void;
  /** Rejects with the text to show when storing fails. */
  onSave: (settings: ChatSettings) => Promise<void>;
}

type Tab = (typeof DLG_TABS)[number]['id'];

/** What "Сбросить" puts in the working copy: the chat follows the global settings again. */
export const RESET_CHAT_SETTINGS: Omit<ChatSettings, never> = {
  model: '',
  replyLength: 'medium',
  maxTokens: 0,
  userName: '',
  userAge: '',
  userDescription: '',
  authorNote: '',
};

export default function ChatSettingsDialog({
  settings,
  profile,
  models,
  modelsLoading,
  onRefreshModels,
  onClose,
  onSave,
}: ChatSettingsDialogProps) {
  const [work, setWork] = useState<ChatSettings>(settings);
  const [tab, setTab] = useState<Tab>('chat');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const set = (patch: Partial<ChatSettings>) => setWork((w) => ({ ...w, ...patch }));

  useEffect(() => {
    if (models.length === 0) onRefreshModels();
    // Asked once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The focus starts inside the dialog (the modal sees to it), so its Escape
  // handler below sees the key before anything of the window does (and an
  // open picker sees it first).

  const save = async () => {
    setSaving(true);
    setError('');
    try {
      await onSave(work);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const current = REPLY_LENGTHS.find((l) => l.id === work.replyLength);
  const lengthHint = current ? `${current.hint}. ${DLG_TOKENS_HINT}` : DLG_TOKENS_HINT;

  return (
    <Modal
      overlayClassName="overlay"
      className="modal chat-settings"
      label={DLG_TITLE}
      onOverlayPress={onClose}
      onKeyDown={(e) => {
        if (e.key !== 'Escape') return;
        e.stopPropagation();
        onClose();
      }}
    >
      <div className="modal-header">
        <div>
          <h2 className="modal-title">{DLG_TITLE}</h2>
          <div className="modal-subtitle">{DLG_SUBTITLE}</div>
        </div>
        <button type="button" className="icon-btn" title={CLOSE} aria-label={CLOSE} onClick={onClose}>
          <X size={15} aria-hidden />
        </button>
      </div>
      <div className="chat-settings-tabs">
        <Segmented kind="tabs" items={DLG_TABS} value={tab} onSelect={setTab} />
      </div>
      <div className="modal-body chat-settings-body">
        {tab === 'chat' && (
          <>
            <div className="section-label">{DLG_AUTHOR_NOTE}</div>
            <label className="field">
              <span className="field-label">{DLG_AUTHOR_NOTE_FIELD}</span>
              <textarea
                className="input textarea"
                rows={4}
                value={work.authorNote}
                placeholder={DLG_AUTHOR_NOTE_PLACEHOLDER}
                onChange={(e) => set({ authorNote: e.target.value })}
              />
              <span className="field-hint">{DLG_AUTHOR_NOTE_HINT}</span>
            </label>
            <div className="field">
              <span className="field-label">{DLG_REPLY_LENGTH}</span>
              <Segmented
                kind="buttons"
                className="segmented small"
                items={REPLY_LENGTHS}
                value={work.replyLength}
                onSelect={(replyLength) => set({ replyLength })}
              />
              <span className="field-hint">{lengthHint}</span>
            </div>
          </>
        )}
        {tab === 'profile' && (
          <>
            <div className="section-label">{DLG_PROFILE}</div>
            <div className="field-hint section-hint">{DLG_PROFILE_HINT}</div>
            <div className="field-row">
              <label className="field">
                <span className="field-label">
                  {DLG_USER_NAME}
                  <code>{DLG_USER_PLACEHOLDER}</code>
                </span>
                <input
                  className="input"
                  value={work.userName}
                  placeholder={asProfile(profile?.userName ?? '')}
                  onChange={(e) => set({ userName: e.target.value })}
                />
              </label>
              <label className="field field-age">
                <span className="field-label">{DLG_AGE}</span>
                <input
                  className="input"
                  value={work.userAge}
                  placeholder={asProfile(profile?.userAge ?? '')}
                  onChange={(e) => set({ userAge: e.target.value })}
                />
              </label>
            </div>
            <label className="field">
              <span className="field-label">{DLG_DESCRIPTION}</span>
              <textarea
                className="input textarea"
                rows={3}
                value={work.userDescription}
                placeholder={profile?.userDescription || DLG_AS_PROFILE}
                onChange={(e) => set({ userDescription: e.target.value })}
              />
            </label>
          </>
        )}
        {tab === 'model' && (
          <>
            <div className="section-label">{DLG_MODEL_SECTION}</div>
            <div className="field">
              <span className="field-label field-label-row">
                <label htmlFor="chat-model">{DLG_MODEL}</label>
                <button type="button" className="link-btn" onClick={() => set({ model: '' })}>
                  {DLG_AS_SETTINGS}
                </button>
              </span>
              <ModelCombo
                inputId="chat-model"
                value={work.model}
                models={models}
                placeholder={DLG_AS_SETTINGS}
                onChange={(id) => set({ model: id })}
              />
              <span className="field-hint">{modelsLoading ? DLG_MODELS_LOADING : DLG_MODEL_HINT}</span>
            </div>
          </>
        )}
      </div>
      <div className="modal-footer chat-settings-foot">
        <button
          type="button"
          className="btn small ghost"
          disabled={saving}
          onClick={() => setWork({ ...work, ...RESET_CHAT_SETTINGS })}
        >
          {DLG_RESET}
        </button>
        <span className="field-error chat-settings-error" role={error ? 'alert' : undefined}>
          {error}
        </span>
        <button type="button" className="btn" disabled={saving} onClick={onClose}>
          {DLG_CANCEL}
        </button>
        <button type="button" className="btn primary" disabled={saving} onClick={() => void save()}>
          {saving && <span className="spinner small" aria-hidden />}
          {DLG_SAVE}
        </button>
      </div>
    </Modal>
  );
}
