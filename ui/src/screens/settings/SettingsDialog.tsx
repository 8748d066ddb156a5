import { Eye, EyeOff, KeyRound, MessagesSquare, RefreshCw, RotateCcw, Trash2, TriangleAlert, Users, X } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { CommandClient, errorText } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { DefaultPrompts, ModelInfo, SettingsWithKey } from '../../api/types';
import Modal from '../../components/Modal';
import ModelCombo from '../../components/ModelCombo';
import Segmented from '../../components/Segmented';
import { DEFAULT_MODEL, RECOMMENDED_MODELS } from '../../lib/models';
import {
  apiHost,
  formatTemperature,
  normalizeSettingsDraft,
  selectedPreset,
  sendsKeyUnencrypted,
} from '../../lib/settingsDraft';
import * as T from '../../texts/settings';
import { keyTestModel } from '../../state/settings';
import SecuritySection from './SecuritySection';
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

type Tab = 'basic' | 'advanced' | 'prompt' | 'security' | 'data';
type Deletion = 'characters' | 'chats' | 'settings';

const TABS: ReadonlyArray<{ id: Tab; label: string }> = [
  { id: 'basic', label: T.TAB_BASIC },
  { id: 'advanced', label: T.TAB_ADVANCED },
  { id: 'prompt', label: T.TAB_PROMPT },
  { id: 'security', label: T.TAB_SECURITY },
  { id: 'data', label: T.TAB_DATA },
];

const TEMPERATURE_MAX = 1.5;
const TEMPERATURE_STEP = 0.05;

function Section({ title, icon, action, children }: { title: string; icon?: ReactNode; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section">
      <div className="settings-section-bar">
        <h3 className="settings-section-head">
          {icon}
          {title}
        </h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/** A labelled control: the label names only the control; hints follow it. */
function Field({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
      {hint}
    </div>
  );
}

function Spinning({ busy, icon }: { busy: boolean; icon: ReactNode }) {
  return busy ? <span className="spinner small" aria-hidden /> : <>{icon}</>;
}

/** The settings: edits a copy, nothing but PIN changes and deletions applies before "Сохранить". */
export default function SettingsDialog({
  settings,
  models,
  modelsLoading,
  pinEnabled,
  onClose,
  onSave,
  onRefreshModels,
  onDeleteAllCharacters,
  onDeleteAllChats,
  onDeleteAllSettings,
  onPinChanged,
  onLockNow,
}: SettingsDialogProps) {
  const [tab, setTab] = useState<Tab>('basic');
  const [draft, setDraft] = useState(() => normalizeSettingsDraft(settings, DEFAULT_MODEL));
  const [newKey, setNewKey] = useState('');
  const [keyShown, setKeyShown] = useState(false);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<{ ok: boolean; text: string } | null>(null);
  const [defaults, setDefaults] = useState<DefaultPrompts | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState<Deletion | null>(null);

  // While a save or a deletion runs the dialog stays, so that its failure
  // has somewhere to show.
  const busy = saving || deleting !== null;
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const requestClose = () => {
    if (!busyRef.current) closeRef.current();
  };

  useEffect(() => {
    let live = true;
    CommandClient.defaultPrompts().then(
      (d) => live && setDefaults(d),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const set = <K extends keyof SettingsWithKey>(key: K, value: SettingsWithKey[K]) =>
    setDraft((d) => ({ ...d, [key]: value }));

  const preset = selectedPreset(draft, RECOMMENDED_MODELS);
  const keyTyped = newKey.trim() !== '';
  const host = apiHost(draft.baseUrl);
  const unencrypted = sendsKeyUnencrypted(draft.baseUrl);

  const testKey = async () => {
    setTesting(true);
    setTestResult(null);
    try {
      const text = await CommandClient.testApiKey(
        keyTyped ? newKey.trim() : null,
        keyTestModel(draft) || DEFAULT_MODEL,
        draft.baseUrl,
      );
      setTestResult({ ok: true, text });
    } catch (e) {
      setTestResult({ ok: false, text: errorText(e) });
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    if (busy) return;
    setError(null);
    if (!settings.hasApiKey && !keyTyped) {
      setError(T.SAVE_WITHOUT_KEY);
      return;
    }
    setSaving(true);
    try {
      await onSave({ ...draft, hasApiKey: settings.hasApiKey || keyTyped }, keyTyped ? newKey.trim() : null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (kind: Deletion, question: string, run: () => Promise<void>) => {
    if (busy) return;
    const confirmed = await confirmDialog(question, {
      title: T.DELETE_TITLE,
      kind: 'warning',
      okLabel: T.DELETE_CONFIRM,
      cancelLabel: T.CANCEL,
    });
    if (!confirmed) return;
    setDeleting(kind);
    setError(null);
    try {
      await run();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setDeleting(null);
    }
  };

  const restoreDefaults = () => {
    if (!defaults) return;
    setDraft((d) => ({ ...d, promptRules: defaults.rules, promptVoice: defaults.voice, promptStyle: defaults.style }));
  };

  const hostHint = (
    <>
      <span className="field-hint">
        {T.KEY_HINT} <span className="settings-host">{host}</span>
      </span>
      {unencrypted && (
        <span className="settings-warning">
          <TriangleAlert size={12} aria-hidden />
          {T.UNENCRYPTED_WARNING}
        </span>
      )}
    </>
  );

  const basic = (
    <>
      <Section
        title={T.KEY_SECTION}
        icon={<KeyRound size={14} aria-hidden />}
        action={
          <button
            type="button"
            className="btn small"
            disabled={testing || (!keyTyped && !settings.hasApiKey)}
            onClick={testKey}
          >
            {testing && <span className="spinner small" aria-hidden />}
            {T.TEST_KEY}
          </button>
        }
      >
        <Field label={T.API_KEY_LABEL} hint={hostHint}>
          {(id) => (
          <div className="settings-key">
            <input
              id={id}
              className="input settings-key-input"
              type={keyShown ? 'text' : 'password'}
              spellCheck={false}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              placeholder={settings.hasApiKey ? T.KEY_PLACEHOLDER_STORED : T.KEY_PLACEHOLDER_EMPTY}
              autoFocus={!settings.hasApiKey}
              value={newKey}
              onChange={(e) => setNewKey(e.target.value)}
            />
            <button
              type="button"
              className="icon-btn"
              title={keyShown ? T.HIDE : T.SHOW}
              aria-label={keyShown ? T.HIDE : T.SHOW}
              onClick={() => setKeyShown((s) => !s)}
            >
              {keyShown ? <EyeOff size={14} /> : <Eye size={14} />}
            </button>
          </div>
          )}
        </Field>
        {testResult && (
          <div className={`settings-test ${testResult.ok ? 'ok' : 'failed'}`} role="status">
            {testResult.text}
          </div>
        )}
      </Section>

      <Section title={T.MODEL_SECTION}>
        <div className="settings-presets" role="radiogroup" aria-label={T.MODEL_SECTION}>
          {RECOMMENDED_MODELS.map((m) => (
            <button
              key={m.id}
              type="button"
              role="radio"
              aria-checked={preset?.id === m.id}
              className={`settings-preset${preset?.id === m.id ? ' selected' : ''}`}
              onClick={() => setDraft((d) => ({ ...d, chatModel: m.id, translationModel: m.id }))}
            >
              <span className="settings-preset-head">
                <span className="settings-preset-title">{m.title}</span>
                {m.badge && <span className="badge accent">{m.badge}</span>}
              </span>
              <span className="settings-preset-text">{m.description}</span>
            </button>
          ))}
        </div>
        {preset === null && <div className="settings-note">{T.CUSTOM_MODEL_NOTE}</div>}
        <span className="field-hint">{T.MODEL_HINT}</span>
      </Section>

      <Section title={T.PROFILE_SECTION}>
        <Field label={T.CARD_LANGUAGE} hint={<span className="field-hint">{T.CARD_LANGUAGE_HINT}</span>}>
          {(id) => (
          <select id={id} className="input" value={draft.targetLang} onChange={(e) => set('targetLang', e.target.value)}>
            {T.CARD_LANGUAGES.map((l) => (
              <option key={l.code} value={l.code}>
                {l.name}
              </option>
            ))}
          </select>
          )}
        </Field>
        <Field
          label={T.USER_NAME}
          hint={
            <span className="field-hint">
              {T.USER_NAME_HINT}
              <code>{T.USER_MACRO}</code>
            </span>
          }
        >
          {(id) => (
            <input
              id={id}
              className="input"
              placeholder={T.USER_NAME_PLACEHOLDER}
              value={draft.userName}
              onChange={(e) => set('userName', e.target.value)}
            />
          )}
        </Field>
        <div className="settings-pair">
          <Field label={T.USER_AGE}>
            {(id) => (
              <input
                id={id}
                className="input"
                placeholder={T.OPTIONAL}
                value={draft.userAge}
                onChange={(e) => set('userAge', e.target.value)}
              />
            )}
          </Field>
          <Field label={T.USER_DESCRIPTION}>
            {(id) => (
              <input
                id={id}
                className="input"
                placeholder={T.OPTIONAL}
                value={draft.userDescription}
                onChange={(e) => set('userDescription', e.target.value)}
              />
            )}
          </Field>
        </div>
      </Section>

      <Section title={T.PRIVACY_SECTION}>
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{T.TELEMETRY}</div>
            <div className="field-hint">{T.TELEMETRY_HINT}</div>
          </div>
          <button
            type="button"
            role="switch"
            aria-label={T.TELEMETRY}
            aria-checked={draft.telemetryEnabled}
            className={`switch${draft.telemetryEnabled ? ' on' : ''}`}
            onClick={() => set('telemetryEnabled', !draft.telemetryEnabled)}
          />
        </div>
      </Section>
    </>
  );

  const advanced = (
    <>
      <Section
        title={T.MODELS_SECTION}
        action={
          <button type="button" className="btn small" disabled={modelsLoading} onClick={onRefreshModels}>
            <Spinning busy={modelsLoading} icon={<RefreshCw size={12} aria-hidden />} />
            {T.REFRESH}
          </button>
        }
      >
        <Field
          label={T.TRANSLATION_MODEL}
          hint={
            <span className="field-hint">
              {models.length > 0 ? T.catalogueHint(models.length) : T.EMPTY_CATALOGUE_HINT}
            </span>
          }
        >
          {(id) => (
          <ModelCombo
            inputId={id}
            value={draft.translationModel}
            models={models}
            onChange={(id) => set('translationModel', id)}
            placeholder={T.TRANSLATION_MODEL_PLACEHOLDER}
          />
          )}
        </Field>
        <Field label={T.CHAT_MODEL} hint={<span className="field-hint">{T.CHAT_MODEL_HINT}</span>}>
          {(id) => (
          <ModelCombo
            inputId={id}
            value={draft.chatModel}
            models={models}
            onChange={(id) => set('chatModel', id)}
            placeholder={T.CHAT_MODEL_PLACEHOLDER}
          />
          )}
        </Field>
      </Section>

      <Section title={T.GENERATION_SECTION}>
        <Field
          label={
            <>
              {T.TEMPERATURE}
              <span className="settings-value">{formatTemperature(draft.temperature)}</span>
            </>
          }
          hint={<span className="field-hint">{T.TEMPERATURE_HINT}</span>}
        >
          {(id) => (
          <input
            id={id}
            className="settings-slider"
            type="range"
            min={0}
            max={TEMPERATURE_MAX}
            step={TEMPERATURE_STEP}
            value={draft.temperature}
            onChange={(e) => set('temperature', Number(e.target.value))}
          />
          )}
        </Field>
        <div className="field">
          <span className="field-label">{T.REPLY_LENGTH}</span>
          <Segmented
            kind="radio"
            label={T.REPLY_LENGTH}
            items={T.REPLY_LENGTHS}
            value={draft.defaultReplyLength}
            onSelect={(length) => set('defaultReplyLength', length)}
          />
          <span className="field-hint">{T.REPLY_LENGTH_HINT}</span>
        </div>
      </Section>

      <Section title={T.CONNECTION_SECTION}>
        <Field
          label={T.API_ADDRESS}
          hint={
            <>
              <span className="field-hint">{T.API_ADDRESS_HINT}</span>
              {unencrypted && (
                <span className="settings-warning">
                  <TriangleAlert size={12} aria-hidden />
                  {T.UNENCRYPTED_WARNING}
                </span>
              )}
            </>
          }
        >
          {(id) => (
          <input
            id={id}
            className="input mono-input"
            spellCheck={false}
            autoComplete="off"
            value={draft.baseUrl}
            onChange={(e) => set('baseUrl', e.target.value)}
          />
          )}
        </Field>
      </Section>
    </>
  );

  const promptBlock = (
    label: string,
    key: 'promptRules' | 'promptVoice' | 'promptStyle',
    rows: number,
    placeholder?: string,
  ) => (
    <Field label={label}>
      {(id) => (
      <textarea
        id={id}
        className="input settings-prompt"
        spellCheck={false}
        rows={rows}
        placeholder={placeholder}
        value={draft[key]}
        onChange={(e) => set(key, e.target.value)}
      />
      )}
    </Field>
  );

  const prompt = (
    <Section
      title={T.PROMPT_SECTION}
      action={
        <button type="button" className="btn small" disabled={defaults === null} onClick={restoreDefaults}>
          <RotateCcw size={12} aria-hidden />
          {T.RESTORE_DEFAULTS}
        </button>
      }
    >
      <span className="field-hint">
        {T.PROMPT_HINT_PARTS[0]}
        <code>{T.CHAR_MACRO}</code>
        {T.PROMPT_HINT_PARTS[1]}
        <code>{T.USER_MACRO}</code>
        {T.PROMPT_HINT_PARTS[2]}
      </span>
      {promptBlock(T.PROMPT_RULES, 'promptRules', 10, T.PROMPT_RULES_PLACEHOLDER)}
      {promptBlock(T.PROMPT_VOICE, 'promptVoice', 5, T.PROMPT_VOICE_PLACEHOLDER)}
      {promptBlock(T.PROMPT_STYLE, 'promptStyle', 12)}
      <div className="settings-actions">
        <button type="button" className="btn small" onClick={() => set('promptRules', '')}>
          {T.RESET_PREFIX + T.RESET_RULES}
        </button>
        <button type="button" className="btn small" onClick={() => set('promptVoice', '')}>
          {T.RESET_PREFIX + T.RESET_VOICE}
        </button>
        <button type="button" className="btn small" onClick={() => set('promptStyle', '')}>
          {T.RESET_PREFIX + T.RESET_STYLE}
        </button>
      </div>
    </Section>
  );

  const deletionRow = (
    kind: Deletion,
    title: string,
    text: string,
    label: string,
    icon: ReactNode,
    question: string,
    run: () => Promise<void>,
  ) => (
    <div className="settings-row" key={kind}>
      <div className="settings-row-text">
        <div className="settings-row-title">{title}</div>
        <div className="field-hint">{text}</div>
      </div>
      <button type="button" className="btn danger small" disabled={deleting !== null} onClick={() => remove(kind, question, run)}>
        <Spinning busy={deleting === kind} icon={icon} />
        {label}
      </button>
    </div>
  );

  const data = (
    <Section title={T.DATA_SECTION}>
      <span className="field-hint">{T.DATA_HINT}</span>
      <div className="settings-rows">
        {deletionRow(
          'characters',
          T.DELETE_CHARACTERS_ROW,
          T.DELETE_CHARACTERS_TEXT,
          T.DELETE_CHARACTERS,
          <Users size={12} aria-hidden />,
          T.DELETE_CHARACTERS_QUESTION,
          onDeleteAllCharacters,
        )}
        {deletionRow(
          'chats',
          T.DELETE_CHATS_ROW,
          T.DELETE_CHATS_TEXT,
          T.DELETE_CHATS,
          <MessagesSquare size={12} aria-hidden />,
          T.DELETE_CHATS_QUESTION,
          onDeleteAllChats,
        )}
        {deletionRow(
          'settings',
          T.DELETE_SETTINGS_ROW,
          T.DELETE_SETTINGS_TEXT,
          T.DELETE_SETTINGS,
          <Trash2 size={12} aria-hidden />,
          T.DELETE_SETTINGS_QUESTION,
          onDeleteAllSettings,
        )}
      </div>
    </Section>
  );

  return (
    <Modal
      overlayClassName="overlay"
      className="modal settings-window"
      label={T.SETTINGS_TITLE}
      onOverlayPress={requestClose}
    >
      <header className="modal-header">
        <div className="settings-heading">
          <h2 className="modal-title">{T.SETTINGS_TITLE}</h2>
          <div className="modal-subtitle">{T.SETTINGS_SUBTITLE}</div>
        </div>
        <button type="button" className="icon-btn" title={T.CLOSE} aria-label={T.CLOSE} onClick={requestClose}>
          <X size={15} />
        </button>
      </header>
      <div className="settings-tabs">
        <Segmented kind="tabs" items={TABS} value={tab} onSelect={setTab} />
      </div>
      {/* One panel per tab (the key), so each tab opens scrolled to its top. */}
      <div key={tab} className="modal-body settings-body" role="tabpanel">
        {tab === 'basic' && basic}
        {tab === 'advanced' && advanced}
        {tab === 'prompt' && prompt}
        {tab === 'security' && (
          <SecuritySection
            pinEnabled={pinEnabled}
            autoLockMinutes={draft.lockAutoMinutes}
            onAutoLockChange={(minutes) => set('lockAutoMinutes', minutes)}
            onPinChanged={onPinChanged}
            onLockNow={onLockNow}
          />
        )}
        {tab === 'data' && data}
      </div>
      <footer className="modal-footer settings-footer">
        <div className="settings-footer-error" role={error ? 'alert' : undefined}>
          {error}
        </div>
        <button type="button" className="btn" disabled={busy} onClick={requestClose}>
          {T.CANCEL}
        </button>
        <button type="button" className="btn primary" disabled={saving} onClick={save}>
          {saving && <span className="spinner small" aria-hidden />}
          {T.SAVE}
        </button>
      </footer>
    </Modal>
  );
}
