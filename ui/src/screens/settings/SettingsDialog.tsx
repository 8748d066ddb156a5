import type { ModelInfo, SettingsWithKey } from '../../api/types';
import * as T from '../../texts/settings';
import SettingsDialogView from './SettingsDialogView';
import type { Deletion } from './settingsDialogState';
import { useSettingsDialog } from './useSettingsDialog';
import './SettingsDialog.css';

export interface SettingsDialogProps {
  settings: SettingsWithKey;
  models: ModelInfo[];
  modelsLoading: boolean;
  pinEnabled: boolean;
  onClose: () => void;
  /**
   * Tests and stores a new key when `key` is a non-empty text, saves the
   * settings, reads them back and closes the dialog. Rejects with the error
   * text, which the dialog shows.
   */
  onSave: (settings: SettingsWithKey, key: string | null) => Promise<void>;
  onRefreshModels: () => void;
  /** The dialog asks for confirmation itself; these reject with the error text. */
  onDeleteAllCharacters: () => Promise<void>;
  onDeleteAllChats: () => Promise<void>;
  onDeleteAllSettings: () => Promise<void>;
  /** Stores the new PIN state in the security status. */
  onPinChanged: (enabled: boolean) => void;
  onLockNow: () => void;
}

const QUESTIONS: Record<Deletion, string> = {
  characters: T.DELETE_CHARACTERS_QUESTION,
  chats: T.DELETE_CHATS_QUESTION,
  settings: T.DELETE_SETTINGS_QUESTION,
};

/** The settings: edits a copy, nothing but PIN changes and deletions applies before "Сохранить". */
export default function SettingsDialog(props: SettingsDialogProps) {
  const { settings, onSave, onClose } = props;
  const dialog = useSettingsDialog(settings, { onSave, onClose });
  const deletions: Record<Deletion, () => Promise<void>> = {
    characters: props.onDeleteAllCharacters,
    chats: props.onDeleteAllChats,
    settings: props.onDeleteAllSettings,
  };
  return (
    <SettingsDialogView
      state={dialog.state}
      busy={dialog.busy}
      hasStoredKey={settings.hasApiKey}
      models={props.models}
      modelsLoading={props.modelsLoading}
      pinEnabled={props.pinEnabled}
      onRequestClose={dialog.requestClose}
      onSelectTab={dialog.selectTab}
      onEdit={dialog.edit}
      onChoosePreset={dialog.choosePreset}
      onKeyChange={dialog.typeKey}
      onToggleKeyShown={dialog.toggleKeyShown}
      onTestKey={dialog.testKey}
      onRestoreDefaults={dialog.restoreDefaults}
      onRefreshModels={props.onRefreshModels}
      onDelete={(kind) => dialog.remove(kind, QUESTIONS[kind], deletions[kind])}
      onSave={dialog.save}
      onPinChanged={props.onPinChanged}
      onLockNow={props.onLockNow}
    />
  );
}
