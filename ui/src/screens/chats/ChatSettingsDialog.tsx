import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorText } from '../../api/client';
import type { ChatSettings, ModelInfo, Settings } from '../../api/types';
import Modal from '../../components/Modal';
import Segmented from '../../components/Segmented';
import { CLOSE, DLG_CANCEL, DLG_RESET, DLG_SAVE, DLG_SUBTITLE, DLG_TABS, DLG_TITLE } from '../../texts/chats';
import { ChatTab, ModelTab, ProfileTab } from './ChatSettingsTabs';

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

  return (
    <Modal
      overlayClassName="overlay"
      className="modal chat-settings"
      label={DLG_TITLE}
      onOverlayPress={onClose}
      onEscape={onClose}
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
        {tab === 'chat' && <ChatTab work={work} set={set} />}
        {tab === 'profile' && <ProfileTab work={work} set={set} profile={profile} />}
        {tab === 'model' && <ModelTab work={work} set={set} models={models} modelsLoading={modelsLoading} />}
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
