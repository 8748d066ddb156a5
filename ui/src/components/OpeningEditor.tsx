import type { OpeningStage } from '../api/types';
import { OPENING_ALT, OPENING_MAIN } from '../texts/creator';
import Segmented from './Segmented';

export interface OpeningEditorProps {
  /** The block's title, e.g. "Начало истории · 3". */
  title: string;
  note: string;
  hint: string;
  /** "Вариант " or "Этап ": names a stage without a title. */
  word: string;
  stages: OpeningStage[];
  selected: number;
  onSelect: (index: number) => void;
  onChange: (index: number, text: string) => void;
  rows: number;
  disabled?: boolean;
  /** Shown in the editor when the selected stage does not exist. */
  fallbackText?: string;
}

const stageName = (stage: OpeningStage | undefined, index: number, word: string) =>
  stage && stage.title !== '' ? stage.title : `${word}${index + 1}`;

/** Tabs of the opening stages and the editor of the selected one. */
export default function OpeningEditor(props: OpeningEditorProps) {
  const { stages, selected, word } = props;
  const stage = stages[selected];
  const editorId = 'creator-opening-text';
  return (
    <section className="creator-section">
      <div className="creator-section-head">
        <div className="creator-section-title">{props.title}</div>
        <div className="caption">{props.note}</div>
      </div>
      <Segmented
        kind="tabs"
        className="creator-tabs"
        itemClassName="creator-tab"
        items={stages.map((s, i) => ({
          id: i,
          label: (
            <>
              <span className="creator-tab-number">{i + 1}</span>
              {stageName(s, i, word)}
            </>
          ),
        }))}
        value={selected}
        onSelect={props.onSelect}
        disabled={props.disabled}
      />
      <div className="field">
        <label className="field-label" htmlFor={editorId}>
          {stageName(stage, selected, word)}
          {selected === 0 ? OPENING_MAIN : OPENING_ALT}
        </label>
        <textarea
          id={editorId}
          className="input"
          rows={props.rows}
          value={stage ? stage.text : (props.fallbackText ?? '')}
          disabled={props.disabled}
          onChange={(e) => props.onChange(selected, e.target.value)}
        />
        <div className="field-hint">{props.hint}</div>
      </div>
    </section>
  );
}
