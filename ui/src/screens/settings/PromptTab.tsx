import { RotateCcw } from 'lucide-react';
import type { SettingsWithKey } from '../../api/types';
import * as T from '../../texts/settings';
import { Field, Section } from './SettingsParts';
import type { DraftEdit, PromptKey } from './settingsDialogState';

export interface PromptTabProps {
  draft: SettingsWithKey;
  /** False until the built-in prompts are read. */
  canRestore: boolean;
  onRestoreDefaults: () => void;
  onEdit: DraftEdit;
}

function PromptBlock({
  label,
  value,
  rows,
  placeholder,
  onChange,
}: {
  label: string;
  value: string;
  rows: number;
  placeholder?: string;
  onChange: (text: string) => void;
}) {
  return (
    <Field label={label}>
      {(id) => (
        <textarea
          id={id}
          className="input settings-prompt"
          spellCheck={false}
          rows={rows}
          placeholder={placeholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Field>
  );
}

interface Block {
  key: PromptKey;
  label: string;
  rows: number;
  placeholder?: string;
  reset: string;
}

const BLOCKS: ReadonlyArray<Block> = [
  {
    key: 'promptRules',
    label: T.PROMPT_RULES,
    rows: 10,
    placeholder: T.PROMPT_RULES_PLACEHOLDER,
    reset: T.RESET_RULES,
  },
  {
    key: 'promptVoice',
    label: T.PROMPT_VOICE,
    rows: 5,
    placeholder: T.PROMPT_VOICE_PLACEHOLDER,
    reset: T.RESET_VOICE,
  },
  { key: 'promptStyle', label: T.PROMPT_STYLE, rows: 12, reset: T.RESET_STYLE },
];

/** The prompt tab: the three prompt parts, each with its own reset, and the built-in texts on request. */
export default function PromptTab({ draft, canRestore, onRestoreDefaults, onEdit }: PromptTabProps) {
  return (
    <Section
      title={T.PROMPT_SECTION}
      action={
        <button type="button" className="btn small" disabled={!canRestore} onClick={onRestoreDefaults}>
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
      {BLOCKS.map((b) => (
        <PromptBlock
          key={b.key}
          label={b.label}
          value={draft[b.key]}
          rows={b.rows}
          placeholder={b.placeholder}
          onChange={(text) => onEdit(b.key, text)}
        />
      ))}
      <div className="settings-actions">
        {BLOCKS.map((b) => (
          <button key={b.key} type="button" className="btn small" onClick={() => onEdit(b.key, '')}>
            {T.RESET_PREFIX + b.reset}
          </button>
        ))}
      </div>
    </Section>
  );
}
