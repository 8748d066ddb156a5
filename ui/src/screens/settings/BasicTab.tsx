import { Eye, EyeOff, KeyRound } from 'lucide-react';
import type { SettingsWithKey } from '../../api/types';
import { RECOMMENDED_MODELS } from '../../lib/models';
import { apiHost, selectedPreset, sendsKeyUnencrypted } from '../../lib/settingsDraft';
import * as T from '../../texts/settings';
import { Field, Section, UnencryptedWarning } from './SettingsParts';
import type { DraftEdit, KeyTestResult } from './settingsDialogState';

export interface KeySectionProps {
  baseUrl: string;
  hasStoredKey: boolean;
  newKey: string;
  keyShown: boolean;
  testing: boolean;
  testResult: KeyTestResult | null;
  onKeyChange: (text: string) => void;
  onToggleKeyShown: () => void;
  onTestKey: () => void;
}

function KeySection({
  baseUrl,
  hasStoredKey,
  newKey,
  keyShown,
  testing,
  testResult,
  onKeyChange,
  onToggleKeyShown,
  onTestKey,
}: KeySectionProps) {
  const keyTyped = newKey.trim() !== '';
  const hint = (
    <>
      <span className="field-hint">
        {T.KEY_HINT} <span className="settings-host">{apiHost(baseUrl)}</span>
      </span>
      <UnencryptedWarning shown={sendsKeyUnencrypted(baseUrl)} />
    </>
  );
  return (
    <Section
      title={T.KEY_SECTION}
      icon={<KeyRound size={14} aria-hidden />}
      action={
        <button
          type="button"
          className="btn small"
          disabled={testing || (!keyTyped && !hasStoredKey)}
          onClick={onTestKey}
        >
          {testing && <span className="spinner small" aria-hidden />}
          {T.TEST_KEY}
        </button>
      }
    >
      <Field label={T.API_KEY_LABEL} hint={hint}>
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
              placeholder={hasStoredKey ? T.KEY_PLACEHOLDER_STORED : T.KEY_PLACEHOLDER_EMPTY}
              autoFocus={!hasStoredKey}
              value={newKey}
              onChange={(e) => onKeyChange(e.target.value)}
            />
            <button
              type="button"
              className="icon-btn"
              title={keyShown ? T.HIDE : T.SHOW}
              aria-label={keyShown ? T.HIDE : T.SHOW}
              onClick={onToggleKeyShown}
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
  );
}

function ModelSection({ draft, onChoosePreset }: { draft: SettingsWithKey; onChoosePreset: (model: string) => void }) {
  const preset = selectedPreset(draft, RECOMMENDED_MODELS);
  return (
    <Section title={T.MODEL_SECTION}>
      <div className="settings-presets" role="radiogroup" aria-label={T.MODEL_SECTION}>
        {RECOMMENDED_MODELS.map((m) => (
          <button
            key={m.id}
            type="button"
            role="radio"
            aria-checked={preset?.id === m.id}
            className={`settings-preset${preset?.id === m.id ? ' selected' : ''}`}
            onClick={() => onChoosePreset(m.id)}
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
  );
}

function ProfileSection({ draft, onEdit }: { draft: SettingsWithKey; onEdit: DraftEdit }) {
  const userNameHint = (
    <span className="field-hint">
      {T.USER_NAME_HINT}
      <code>{T.USER_MACRO}</code>
    </span>
  );
  return (
    <Section title={T.PROFILE_SECTION}>
      <Field label={T.CARD_LANGUAGE} hint={<span className="field-hint">{T.CARD_LANGUAGE_HINT}</span>}>
        {(id) => (
          <select
            id={id}
            className="input"
            value={draft.targetLang}
            onChange={(e) => onEdit('targetLang', e.target.value)}
          >
            {T.CARD_LANGUAGES.map((l) => (
              <option key={l.code} value={l.code}>
                {l.name}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label={T.USER_NAME} hint={userNameHint}>
        {(id) => (
          <input
            id={id}
            className="input"
            placeholder={T.USER_NAME_PLACEHOLDER}
            value={draft.userName}
            onChange={(e) => onEdit('userName', e.target.value)}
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
              onChange={(e) => onEdit('userAge', e.target.value)}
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
              onChange={(e) => onEdit('userDescription', e.target.value)}
            />
          )}
        </Field>
      </div>
    </Section>
  );
}

function PrivacySection({ telemetryEnabled, onEdit }: { telemetryEnabled: boolean; onEdit: DraftEdit }) {
  return (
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
          aria-checked={telemetryEnabled}
          className={`switch${telemetryEnabled ? ' on' : ''}`}
          onClick={() => onEdit('telemetryEnabled', !telemetryEnabled)}
        />
      </div>
    </Section>
  );
}

export interface BasicTabProps extends Omit<KeySectionProps, 'baseUrl'> {
  draft: SettingsWithKey;
  onChoosePreset: (model: string) => void;
  onEdit: DraftEdit;
}

/** The basic tab: the key and its test, the recommended models, the user's profile, telemetry. */
export default function BasicTab({ draft, onChoosePreset, onEdit, ...key }: BasicTabProps) {
  return (
    <>
      <KeySection baseUrl={draft.baseUrl} {...key} />
      <ModelSection draft={draft} onChoosePreset={onChoosePreset} />
      <ProfileSection draft={draft} onEdit={onEdit} />
      <PrivacySection telemetryEnabled={draft.telemetryEnabled} onEdit={onEdit} />
    </>
  );
}
