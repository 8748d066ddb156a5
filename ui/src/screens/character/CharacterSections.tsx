import { ChevronDown } from 'lucide-react';
import type { ReactNode } from 'react';
import type { LoreEntry } from '../../api/types';
import Prose from '../../components/Prose';
import { greetingKey, textareaRows } from '../../lib/character';
import * as T from '../../texts/character';

/** The edit's texts by edit key and how to change one; null while the page only shows. */
export interface SectionEdit {
  texts: Record<string, string>;
  onText: (key: string, text: string) => void;
}

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="character-section">
      <h3 className="character-section-title">{title}</h3>
      {children}
    </section>
  );
}

export interface TextSectionProps {
  title: string;
  /** The edit key (also the segment path) of the text. */
  path: string;
  /** The text shown, macros already replaced. */
  text: string;
  mono?: boolean;
  edit: SectionEdit | null;
}

/** One of the card's texts: shown (nothing when empty), or a text area while editing. */
export function TextSection({ title, path, text, mono, edit }: TextSectionProps) {
  if (edit) {
    const value = edit.texts[path] ?? '';
    return (
      <Section title={title}>
        <textarea
          className="input character-textarea"
          spellCheck={false}
          rows={textareaRows(value, 4, 16)}
          value={value}
          onChange={(event) => edit.onText(path, event.currentTarget.value)}
        />
      </Section>
    );
  }
  if (text.trim() === '') return null;
  return <Section title={title}>{mono ? <pre className="character-mono">{text}</pre> : <Prose text={text} />}</Section>;
}

export interface GreetingSectionProps {
  count: number;
  selected: number;
  /** The selected greeting as shown, macros replaced. */
  text: string;
  edit: SectionEdit | null;
  onSelect: (index: number) => void;
}

/** The first message: one tab per greeting when there are several, the selected one below. */
export function GreetingSection({ count, selected, text, edit, onSelect }: GreetingSectionProps) {
  const key = greetingKey(selected);
  return (
    <Section title={T.SECTION_FIRST_MESSAGE}>
      {count > 1 && (
        <div className="character-greeting-tabs" role="group">
          {Array.from({ length: count }, (_, i) => (
            <button
              type="button"
              key={i}
              className={`btn small${i === selected ? ' primary' : ''}`}
              aria-pressed={i === selected}
              onClick={() => onSelect(i)}
            >
              {i + 1}
            </button>
          ))}
        </div>
      )}
      {edit ? (
        <textarea
          className="input character-textarea"
          spellCheck={false}
          rows={textareaRows(edit.texts[key] ?? '', 4, 12)}
          value={edit.texts[key] ?? ''}
          onChange={(event) => edit.onText(key, event.currentTarget.value)}
        />
      ) : (
        <div className="character-greeting">
          {text.trim() === '' ? <span className="character-empty">{T.NO_GREETING}</span> : <Prose text={text} />}
        </div>
      )}
    </Section>
  );
}

/** The folding "more" part of the page; its body only exists while open. */
export interface MoreSectionProps {
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
}

export function MoreSection({ open, onToggle, children }: MoreSectionProps) {
  return (
    <section className={`character-more${open ? ' is-open' : ''}`}>
      <button type="button" className="character-more-toggle" aria-expanded={open} onClick={onToggle}>
        <ChevronDown size={15} className="character-more-chevron" />
        {T.SECTION_MORE}
      </button>
      {open && <div className="character-more-body">{children}</div>}
    </section>
  );
}

export interface LoreSectionProps {
  lore: LoreEntry[];
  /** The shown text at a segment path, given the card's text there. */
  show: (path: string, text: string) => string;
  macros: (text: string) => string;
}

/** The lorebook's entries: name, keys, content. Nothing when the card has none. */
export function LoreSection({ lore, show, macros }: LoreSectionProps) {
  if (lore.length === 0) return null;
  return (
    <Section title={`${T.LOREBOOK_PREFIX}${lore.length}`}>
      <div className="character-lore">
        {lore.map((entry, i) => {
          const content = show(`lore:${i}:content`, entry.content);
          return (
            <div className="character-lore-entry" key={i}>
              <div className="character-lore-name">{entry.name || entry.comment || T.LORE_ENTRY(i + 1)}</div>
              {entry.keys.length > 0 && (
                <div className="character-tags">
                  {entry.keys.map((key, k) => (
                    <span className="chip" key={k}>
                      {show(`lore:${i}:key:${k}`, key)}
                    </span>
                  ))}
                </div>
              )}
              {content.trim() !== '' && <Prose text={macros(content)} />}
            </div>
          );
        })}
      </div>
    </Section>
  );
}
