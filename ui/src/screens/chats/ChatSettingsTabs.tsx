import type { ChatSettings, ModelInfo } from '../../api/types';
import ModelCombo from '../../components/ModelCombo';
import Segmented from '../../components/Segmented';
import {
  DLG_AGE,
  DLG_AS_PROFILE,
  DLG_AS_SETTINGS,
  DLG_AUTHOR_NOTE,
  DLG_AUTHOR_NOTE_FIELD,
  DLG_AUTHOR_NOTE_HINT,
  DLG_AUTHOR_NOTE_PLACEHOLDER,
  DLG_DESCRIPTION,
  DLG_MODEL,
  DLG_MODEL_HINT,
  DLG_MODEL_SECTION,
  DLG_MODELS_LOADING,
  DLG_PROFILE,
  DLG_PROFILE_HINT,
  DLG_REPLY_LENGTH,
  DLG_TOKENS_HINT,
  DLG_USER_NAME,
  DLG_USER_PLACEHOLDER,
  REPLY_LENGTHS,
  asProfile,
} from '../../texts/chats';
import type { ChatSettingsDialogProps } from './ChatSettingsDialog';

/** A tab of the chat settings dialog: the working copy and its change. */
interface TabProps {
  work: ChatSettings;
  set: (patch: Partial<ChatSettings>) => void;
}

export function ChatTab({ work, set }: TabProps) {
  const current = REPLY_LENGTHS.find((l) => l.id === work.replyLength);
  const lengthHint = current ? `${current.hint}. ${DLG_TOKENS_HINT}` : DLG_TOKENS_HINT;
  return (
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
  );
}

export function ProfileTab({ work, set, profile }: TabProps & Pick<ChatSettingsDialogProps, 'profile'>) {
  return (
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
  );
}

export function ModelTab({ work, set, models, modelsLoading }: TabProps & { models: readonly ModelInfo[]; modelsLoading: boolean }) {
  return (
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
  );
}
