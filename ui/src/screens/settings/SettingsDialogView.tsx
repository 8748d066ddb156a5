import { X } from 'lucide-react';
import type { ModelInfo } from '../../api/types';
import Modal from '../../components/Modal';
import Segmented from '../../components/Segmented';
import * as T from '../../texts/settings';
import AdvancedTab from './AdvancedTab';
import BasicTab from './BasicTab';
import DataTab from './DataTab';
import PromptTab from './PromptTab';
import SecuritySection from './SecuritySection';
import type { Deletion, DraftEdit, SettingsDialogState, SettingsTab } from './settingsDialogState';

const TABS: ReadonlyArray<{ id: SettingsTab; label: string }> = [
  { id: 'basic', label: T.TAB_BASIC },
  { id: 'advanced', label: T.TAB_ADVANCED },
  { id: 'prompt', label: T.TAB_PROMPT },
  { id: 'security', label: T.TAB_SECURITY },
  { id: 'data', label: T.TAB_DATA },
];

export interface SettingsDialogViewProps {
  state: SettingsDialogState;
  busy: boolean;
  hasStoredKey: boolean;
  models: ModelInfo[];
  modelsLoading: boolean;
  pinEnabled: boolean;
  onRequestClose: () => void;
  onSelectTab: (tab: SettingsTab) => void;
  onEdit: DraftEdit;
  onChoosePreset: (model: string) => void;
  onKeyChange: (text: string) => void;
  onToggleKeyShown: () => void;
  onTestKey: () => void;
  onRestoreDefaults: () => void;
  onRefreshModels: () => void;
  onDelete: (kind: Deletion) => void;
  onSave: () => void;
  onPinChanged: (enabled: boolean) => void;
  onLockNow: () => void;
}

function TabBody(props: SettingsDialogViewProps) {
  const { state, onEdit } = props;
  const { draft } = state;
  switch (state.tab) {
    case 'basic':
      return (
        <BasicTab
          draft={draft}
          hasStoredKey={props.hasStoredKey}
          newKey={state.newKey}
          keyShown={state.keyShown}
          testing={state.testing}
          testResult={state.testResult}
          onKeyChange={props.onKeyChange}
          onToggleKeyShown={props.onToggleKeyShown}
          onTestKey={props.onTestKey}
          onChoosePreset={props.onChoosePreset}
          onEdit={onEdit}
        />
      );
    case 'advanced':
      return (
        <AdvancedTab
          draft={draft}
          models={props.models}
          modelsLoading={props.modelsLoading}
          onRefreshModels={props.onRefreshModels}
          onEdit={onEdit}
        />
      );
    case 'prompt':
      return (
        <PromptTab
          draft={draft}
          canRestore={state.defaults !== null}
          onRestoreDefaults={props.onRestoreDefaults}
          onEdit={onEdit}
        />
      );
    case 'security':
      return (
        <SecuritySection
          pinEnabled={props.pinEnabled}
          autoLockMinutes={draft.lockAutoMinutes}
          onAutoLockChange={(minutes) => onEdit('lockAutoMinutes', minutes)}
          onPinChanged={props.onPinChanged}
          onLockNow={props.onLockNow}
        />
      );
    case 'data':
      return <DataTab deleting={state.deleting} onDelete={props.onDelete} />;
  }
}

/** The settings window: header, tab bar, the open tab, and the footer with the error and "Сохранить". */
export default function SettingsDialogView(props: SettingsDialogViewProps) {
  const { state, busy, onRequestClose } = props;
  const { tab, error, saving } = state;
  return (
    <Modal
      overlayClassName="overlay"
      className="modal settings-window"
      label={T.SETTINGS_TITLE}
      onOverlayPress={onRequestClose}
      onEscape={onRequestClose}
    >
      <header className="modal-header">
        <div className="settings-heading">
          <h2 className="modal-title">{T.SETTINGS_TITLE}</h2>
          <div className="modal-subtitle">{T.SETTINGS_SUBTITLE}</div>
        </div>
        <button type="button" className="icon-btn" title={T.CLOSE} aria-label={T.CLOSE} onClick={onRequestClose}>
          <X size={15} />
        </button>
      </header>
      <div className="settings-tabs">
        <Segmented kind="tabs" items={TABS} value={tab} onSelect={props.onSelectTab} />
      </div>
      {/* One panel per tab (the key), so each tab opens scrolled to its top. */}
      <div key={tab} className="modal-body settings-body" role="tabpanel">
        <TabBody {...props} />
      </div>
      <footer className="modal-footer settings-footer">
        <div className="settings-footer-error" role={error ? 'alert' : undefined}>
          {error}
        </div>
        <button type="button" className="btn" disabled={busy} onClick={onRequestClose}>
          {T.CANCEL}
        </button>
        <button type="button" className="btn primary" disabled={saving} onClick={props.onSave}>
          {saving && <span className="spinner small" aria-hidden />}
          {T.SAVE}
        </button>
      </footer>
    </Modal>
  );
}
