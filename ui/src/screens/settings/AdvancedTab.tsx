import { RefreshCw } from 'lucide-react';
import type { ModelInfo, SettingsWithKey } from '../../api/types';
import ModelCombo from '../../components/ModelCombo';
import Segmented from '../../components/Segmented';
import { formatTemperature, sendsKeyUnencrypted } from '../../lib/settingsDraft';
import * as T from '../../texts/settings';
import { Field, Section, Spinning, UnencryptedWarning } from './SettingsParts';
import type { DraftEdit } from './settingsDialogState';

const TEMPERATURE_MAX = 1.5;
const TEMPERATURE_STEP = 0.05;

export interface AdvancedTabProps {
  draft: SettingsWithKey;
  models: ModelInfo[];
  modelsLoading: boolean;
  onRefreshModels: () => void;
  onEdit: DraftEdit;
}

function ModelsSection({ draft, models, modelsLoading, onRefreshModels, onEdit }: AdvancedTabProps) {
  const catalogueHint = models.length > 0 ? T.catalogueHint(models.length) : T.EMPTY_CATALOGUE_HINT;
  return (
    <Section
      title={T.MODELS_SECTION}
      action={
        <button type="button" className="btn small" disabled={modelsLoading} onClick={onRefreshModels}>
          <Spinning busy={modelsLoading} icon={<RefreshCw size={12} aria-hidden />} />
          {T.REFRESH}
        </button>
      }
    >
      <Field label={T.TRANSLATION_MODEL} hint={<span className="field-hint">{catalogueHint}</span>}>
        {(id) => (
          <ModelCombo
            inputId={id}
            value={draft.translationModel}
            models={models}
            onChange={(id) => onEdit('translationModel', id)}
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
            onChange={(id) => onEdit('chatModel', id)}
            placeholder={T.CHAT_MODEL_PLACEHOLDER}
          />
        )}
      </Field>
    </Section>
  );
}

function GenerationSection({ draft, onEdit }: { draft: SettingsWithKey; onEdit: DraftEdit }) {
  const temperatureLabel = (
    <>
      {T.TEMPERATURE}
      <span className="settings-value">{formatTemperature(draft.temperature)}</span>
    </>
  );
  return (
    <Section title={T.GENERATION_SECTION}>
      <Field label={temperatureLabel} hint={<span className="field-hint">{T.TEMPERATURE_HINT}</span>}>
        {(id) => (
          <input
            id={id}
            className="settings-slider"
            type="range"
            min={0}
            max={TEMPERATURE_MAX}
            step={TEMPERATURE_STEP}
            value={draft.temperature}
            onChange={(e) => onEdit('temperature', Number(e.target.value))}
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
          onSelect={(length) => onEdit('defaultReplyLength', length)}
        />
        <span className="field-hint">{T.REPLY_LENGTH_HINT}</span>
      </div>
    </Section>
  );
}

function ConnectionSection({ baseUrl, onEdit }: { baseUrl: string; onEdit: DraftEdit }) {
  const hint = (
    <>
      <span className="field-hint">{T.API_ADDRESS_HINT}</span>
      <UnencryptedWarning shown={sendsKeyUnencrypted(baseUrl)} />
    </>
  );
  return (
    <Section title={T.CONNECTION_SECTION}>
      <Field label={T.API_ADDRESS} hint={hint}>
        {(id) => (
          <input
            id={id}
            className="input mono-input"
            spellCheck={false}
            autoComplete="off"
            value={baseUrl}
            onChange={(e) => onEdit('baseUrl', e.target.value)}
          />
        )}
      </Field>
    </Section>
  );
}

/** The detailed tab: the two models from the catalogue, temperature and reply length, the API address. */
export default function AdvancedTab(props: AdvancedTabProps) {
  return (
    <>
      <ModelsSection {...props} />
      <GenerationSection draft={props.draft} onEdit={props.onEdit} />
      <ConnectionSection baseUrl={props.draft.baseUrl} onEdit={props.onEdit} />
    </>
  );
}
