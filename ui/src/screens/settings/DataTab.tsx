import { MessagesSquare, Trash2, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import * as T from '../../texts/settings';
import { Section, Spinning } from './SettingsParts';
import type { Deletion } from './settingsDialogState';

const ROWS: ReadonlyArray<{ kind: Deletion; title: string; text: string; label: string; icon: ReactNode }> = [
  {
    kind: 'characters',
    title: T.DELETE_CHARACTERS_ROW,
    text: T.DELETE_CHARACTERS_TEXT,
    label: T.DELETE_CHARACTERS,
    icon: <Users size={12} aria-hidden />,
  },
  {
    kind: 'chats',
    title: T.DELETE_CHATS_ROW,
    text: T.DELETE_CHATS_TEXT,
    label: T.DELETE_CHATS,
    icon: <MessagesSquare size={12} aria-hidden />,
  },
  {
    kind: 'settings',
    title: T.DELETE_SETTINGS_ROW,
    text: T.DELETE_SETTINGS_TEXT,
    label: T.DELETE_SETTINGS,
    icon: <Trash2 size={12} aria-hidden />,
  },
];

export interface DataTabProps {
  deleting: Deletion | null;
  /** Asks for confirmation, then deletes; the dialog shows a failure. */
  onDelete: (kind: Deletion) => void;
}

/** The data tab: the three deletions, one at a time. */
export default function DataTab({ deleting, onDelete }: DataTabProps) {
  return (
    <Section title={T.DATA_SECTION}>
      <span className="field-hint">{T.DATA_HINT}</span>
      <div className="settings-rows">
        {ROWS.map((r) => (
          <div className="settings-row" key={r.kind}>
            <div className="settings-row-text">
              <div className="settings-row-title">{r.title}</div>
              <div className="field-hint">{r.text}</div>
            </div>
            <button
              type="button"
              className="btn danger small"
              disabled={deleting !== null}
              onClick={() => onDelete(r.kind)}
            >
              <Spinning busy={deleting === r.kind} icon={r.icon} />
              {r.label}
            </button>
          </div>
        ))}
      </div>
    </Section>
  );
}
