import {
  ChevronDown,
  ChevronLeft,
  Copy,
  Download,
  Image as ImageIcon,
  Languages,
  MessageCircle,
  MessagesSquare,
  Pencil,
  Plus,
  RefreshCw,
  Sparkles,
  Trash2,
  X,
} from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { errorText } from '../../api/client';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { CharacterDetail, ChatSummary, Id, Progress } from '../../api/types';
import Avatar from '../../components/Avatar';
import Prose from '../../components/Prose';
import Segmented from '../../components/Segmented';
import {
  ORIGINAL,
  changedFields,
  dayMonthLabel,
  formatExampleDialogue,
  greetingKey,
  greetingPath,
  greetingsOf,
  progressPercent,
  shownText,
  startingEdits,
  textareaRows,
} from '../../lib/character';
import { languageName } from '../../lib/languages';
import { ruPlural } from '../../lib/plural';
import { displayMacros } from '../../lib/prose';
import * as T from '../../texts/character';
import './CharacterDetailView.css';

export interface CharacterDetailViewProps {
  detail: CharacterDetail;
  targetLang: string;
  userName: string;
  progress: Progress | null;
  translating: boolean;
  lastChat: ChatSummary | null;
  chats: ChatSummary[];
  onBack: () => void;
  onTranslate: () => void;
  onTranslateGreetings: () => void;
  onCancelTranslate: () => void;
  onAiEdit: () => void;
  onExport: (lang: string) => void;
  onDelete: () => void;
  onDuplicate: () => void;
  onOpenChat: (id: Id) => void;
  onContinueChat: () => void;
  onStartChat: (greetingIndex: number) => void;
  /**
   * Saves edited texts: `fields` maps segment paths to texts (insertion order
   * is the order sent), `name` is the edited name or "", `lang` the edited
   * translation's language or null for the card itself. Rejects with the
   * error text; the steps before the failure stay done.
   */
  onSaveFields: (fields: Record<string, string>, name: string, lang: string | null) => Promise<void>;
  /** Settles when the flag is set and the character read again (failures are shown by the shell). */
  onToggleNsfw: (nsfw: boolean) => Promise<void>;
  onReplaceImage: () => void;
  /** Told whether the page holds edits that are not saved; false again when it goes. */
  onUnsavedChange?: (unsaved: boolean) => void;
}

interface EditState {
  /** Null: the untranslated card. */
  lang: string | null;
  startName: string;
  name: string;
  start: Record<string, string>;
  texts: Record<string, string>;
  saving: boolean;
  error: string | null;
}

/** One character's page: picture and facts, its chats, translation, and the card's texts. */
export default function CharacterDetailView(props: CharacterDetailViewProps) {
  const { detail, targetLang, progress, translating } = props;
  const card = detail.card;
  const translated = detail.translatedLangs.includes(targetLang);
  const [shownLang, setShownLang] = useState<string>(translated ? targetLang : ORIGINAL);
  const [greeting, setGreeting] = useState(0);
  const [edit, setEdit] = useState<EditState | null>(null);
  const [moreOpen, setMoreOpen] = useState(false);
  const [togglingNsfw, setTogglingNsfw] = useState(false);

  useEffect(() => {
    setShownLang(translated ? targetLang : ORIGINAL);
  }, [translated, targetLang]);

  // Another character: back to the first greeting, any edit dropped.
  useEffect(() => {
    setGreeting(0);
    setEdit(null);
  }, [detail.id]);

  const greetings = greetingsOf(card);
  const selected = Math.min(greeting, greetings.length - 1);
  const show = (path: string, text: string) => shownText(detail, shownLang, path, text);
  const shownName = show('name', card.name);
  const macros = (text: string) => displayMacros(text, shownName);
  const targetName = languageName(targetLang);
  const editing = edit !== null;
  const unsaved =
    edit !== null &&
    (edit.name.trim() !== edit.startName.trim() || Object.keys(changedFields(card, edit.start, edit.texts)).length > 0);
  const onUnsavedChange = props.onUnsavedChange;
  useEffect(() => onUnsavedChange?.(unsaved), [onUnsavedChange, unsaved]);
  useEffect(() => () => onUnsavedChange?.(false), [onUnsavedChange]);

  const startEdit = () => {
    const start = startingEdits(detail, shownLang);
    const lang = shownLang === ORIGINAL ? null : shownLang;
    const name = lang === null ? card.name : shownName;
    setEdit({ lang, startName: name, name, start, texts: { ...start }, saving: false, error: null });
    setMoreOpen(true);
  };

  const save = async () => {
    if (!edit) return;
    const name = edit.name.trim();
    if (name === '') {
      setEdit({ ...edit, error: T.NAME_REQUIRED });
      return;
    }
    const fields = changedFields(card, edit.start, edit.texts);
    const nameChanged = name !== edit.startName.trim();
    if (Object.keys(fields).length === 0 && !nameChanged) {
      setEdit(null);
      return;
    }
    setEdit({ ...edit, saving: true, error: null });
    try {
      await props.onSaveFields(fields, nameChanged ? name : '', edit.lang);
      setEdit(null);
    } catch (error) {
      setEdit((current) => (current ? { ...current, saving: false, error: errorText(error) } : current));
    }
  };

  const toggleNsfw = async () => {
    setTogglingNsfw(true);
    try {
      await props.onToggleNsfw(!detail.nsfw);
    } catch {
      // The shell shows the failure as a notification.
    } finally {
      setTogglingNsfw(false);
    }
  };

  const setText = (key: string, text: string) =>
    setEdit((current) => (current ? { ...current, texts: { ...current.texts, [key]: text } } : current));

  /** A text section: its shown text with the character's name, or a text area while editing. */
  const section = (title: string, path: string, cardText: string, options: { mono?: boolean; text?: string } = {}) => {
    if (edit) {
      const value = edit.texts[path] ?? '';
      return (
        <Section title={title} key={path}>
          <textarea
            className="input character-textarea"
            spellCheck={false}
            rows={textareaRows(value, 4, 16)}
            value={value}
            onChange={(event) => setText(path, event.currentTarget.value)}
          />
        </Section>
      );
    }
    const text = macros(options.text ?? show(path, cardText));
    if (text.trim() === '') return null;
    return (
      <Section title={title} key={path}>
        {options.mono ? <pre className="character-mono">{text}</pre> : <Prose text={text} />}
      </Section>
    );
  };

  const exampleText = formatExampleDialogue(show('mes_example', card.mesExample), shownName || card.name, props.userName);
  const hasMore =
    editing ||
    [card.description, card.mesExample, card.systemPrompt, card.postHistoryInstructions].some((t) => t.trim() !== '') ||
    card.lore.length > 0;
  const lore = card.lore;

  const aiTitle = detail.aiEdit.eligible ? T.AI_EDIT_LABEL : detail.aiEdit.reason || T.AI_EDIT_UNAVAILABLE;
  const percent = progressPercent(progress);

  return (
    <div className="view character-view">
      <header className="view-header character-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
        <button type="button" className="icon-btn" title={T.BACK} aria-label={T.BACK} onClick={props.onBack} disabled={editing}>
          <ChevronLeft size={18} />
        </button>
        <h1 className="view-title character-title">
          <span className="character-title-text">{edit ? edit.name || card.name : shownName}</span>
          <span className="badge">{detail.specVersion}</span>
          {detail.nsfw && <span className="badge">{T.NSFW_BADGE}</span>}
        </h1>
        <div className="character-actions">
          {edit ? (
            <>
              <button type="button" className="btn" onClick={() => setEdit(null)} disabled={edit.saving}>
                {T.CANCEL}
              </button>
              <button type="button" className="btn primary" onClick={save} disabled={edit.saving}>
                {edit.saving && <span className="spinner small" />}
                {T.SAVE}
              </button>
            </>
          ) : (
            <>
              <span className="character-ai-wrap" title={aiTitle}>
                <button
                  type="button"
                  className="btn character-ai"
                  aria-label={T.AI_EDIT_LABEL}
                  title={aiTitle}
                  disabled={!detail.aiEdit.eligible}
                  onClick={props.onAiEdit}
                >
                  <Sparkles size={14} />
                  <span className="character-ai-text">{T.AI_EDIT}</span>
                </button>
              </span>
              <button type="button" className="btn" title={T.EDIT} aria-label={T.EDIT} onClick={startEdit}>
                <Pencil size={14} />
                <span className="character-action-text">{T.EDIT}</span>
              </button>
              <button type="button" className="btn" title={T.EXPORT} aria-label={T.EXPORT} onClick={() => props.onExport(shownLang)}>
                <Download size={14} />
                <span className="character-action-text">{T.EXPORT}</span>
              </button>
              {props.lastChat ? (
                <>
                  <button type="button" className="btn primary" title={T.CONTINUE_CHAT} aria-label={T.CONTINUE_CHAT} onClick={props.onContinueChat}>
                    <MessageCircle size={14} />
                    <span className="character-primary-text">{T.CONTINUE_CHAT}</span>
                  </button>
                  <button type="button" className="btn small" title={T.NEW_CHAT} aria-label={T.NEW_CHAT} onClick={() => props.onStartChat(selected)}>
                    <Plus size={13} />
                    <span className="character-action-text">{T.NEW_CHAT}</span>
                  </button>
                </>
              ) : (
                <button type="button" className="btn primary" title={T.TO_CHAT} aria-label={T.TO_CHAT} onClick={() => props.onStartChat(selected)}>
                  <MessageCircle size={14} />
                  <span className="character-primary-text">{T.TO_CHAT}</span>
                </button>
              )}
              <button type="button" className="icon-btn" title={T.DUPLICATE} aria-label={T.DUPLICATE} onClick={props.onDuplicate}>
                <Copy size={15} />
              </button>
              <button type="button" className="icon-btn danger" title={T.DELETE} aria-label={T.DELETE} onClick={props.onDelete}>
                <Trash2 size={15} />
              </button>
            </>
          )}
        </div>
      </header>

      <div className="character-body">
        <div className="character-column">
          <section className="character-hero">
            <div className="character-picture">
              {detail.avatar ? (
                <img src={detail.avatar} alt="" draggable={false} />
              ) : (
                <Avatar name={card.name} size={148} height={198} radius={14} />
              )}
              <button type="button" className="character-replace" title={T.REPLACE_PHOTO_TITLE} onClick={props.onReplaceImage}>
                <ImageIcon size={13} />
                {T.REPLACE_PHOTO}
              </button>
            </div>
            <div className="character-facts">
              {edit ? (
                <input
                  className="input character-name-input"
                  autoFocus
                  spellCheck={false}
                  value={edit.name}
                  onChange={(event) => {
                    const name = event.currentTarget.value;
                    setEdit((current) => (current ? { ...current, name } : current));
                  }}
                />
              ) : (
                <h2 className="character-name">{shownName}</h2>
              )}
              {edit?.error && (
                <div className="character-edit-error" role="alert">
                  {edit.error}
                </div>
              )}
              <FactsLine detail={detail} />
              {card.tags.length > 0 && (
                <div className="character-tags">
                  {card.tags.map((tag, i) => (
                    <span className="chip" key={i}>
                      {tag}
                    </span>
                  ))}
                </div>
              )}
              <div className="character-counts">
                <span>
                  {detail.greetingCount} {ruPlural(detail.greetingCount, ...T.GREETING_FORMS)}
                </span>
                <span>
                  {lore.length} {ruPlural(lore.length, ...T.LORE_ENTRY_FORMS)} {T.LORE_SUFFIX}
                </span>
                {translated && (
                  <span className="character-translated">
                    {T.TRANSLATION_PREFIX}
                    {targetName}
                  </span>
                )}
              </div>
              <label className="character-nsfw" title={T.NSFW_SWITCH_TITLE}>
                <button
                  type="button"
                  role="switch"
                  aria-checked={detail.nsfw}
                  className={`switch${detail.nsfw ? ' on' : ''}`}
                  disabled={togglingNsfw}
                  title={T.NSFW_SWITCH_TITLE}
                  onClick={toggleNsfw}
                />
                <span className="character-nsfw-label">{T.NSFW_LABEL}</span>
                <span className="character-nsfw-hint">{T.NSFW_HINT}</span>
              </label>
            </div>
          </section>

          {!editing && props.chats.length > 0 && (
            <section className="character-chats">
              <div className="character-chats-title">
                <MessagesSquare size={14} />
                {T.CHATS_PREFIX}
                {props.chats.length}
              </div>
              <div className="character-chats-list">
                {props.chats.map((chat) => (
                  <button type="button" key={chat.id} className="character-chat" onClick={() => props.onOpenChat(chat.id)}>
                    <span className="character-chat-top">
                      <span className="character-chat-title">
                        {chat.title === card.name || chat.title === shownName ? T.UNTITLED_CHAT : chat.title}
                      </span>
                      <span className="character-chat-date">{dayMonthLabel(chat.updatedAt)}</span>
                    </span>
                    <span className="character-chat-last">{chat.lastMessage || T.NO_MESSAGES_YET}</span>
                  </button>
                ))}
              </div>
            </section>
          )}

          {!editing && (
            <section className="character-translate">
              <div className="character-translate-head">
                <div className="character-translate-title">
                  <Languages size={14} />
                  {T.CARD_LANGUAGE}
                </div>
                {translated && (
                  <Segmented
                    kind="group"
                    items={[
                      { id: ORIGINAL, label: T.ORIGINAL_LABEL },
                      { id: targetLang, label: targetName },
                    ]}
                    value={shownLang}
                    onSelect={setShownLang}
                  />
                )}
              </div>
              <p className="character-translate-text">
                {translated ? T.SHOWN_TRANSLATION(targetName.toLowerCase()) : T.TRANSLATE_HINT(targetName.toLowerCase())}
              </p>
              <div className="character-translate-actions">
                <button
                  type="button"
                  className={`btn${translated ? '' : ' primary'}`}
                  disabled={translating}
                  onClick={props.onTranslate}
                >
                  {translating ? (
                    <>
                      <span className="spinner small" />
                      {T.TRANSLATING}
                    </>
                  ) : translated ? (
                    <>
                      <RefreshCw size={14} />
                      {T.TRANSLATE_AGAIN}
                    </>
                  ) : (
                    <>
                      <Sparkles size={14} />
                      {T.TRANSLATE_TO(targetName.toLowerCase())}
                    </>
                  )}
                </button>
                <button
                  type="button"
                  className="btn small ghost character-translate-greetings"
                  title={T.TRANSLATE_GREETINGS_TITLE}
                  disabled={translating || editing}
                  onClick={props.onTranslateGreetings}
                >
                  {translating ? <span className="spinner small" /> : <Languages size={13} />}
                  {T.TRANSLATE_GREETINGS}
                </button>
              </div>
              {translating && (
                <div className="character-progress">
                  <div
                    className="character-progress-bar"
                    role="progressbar"
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={percent}
                  >
                    <span style={{ width: `${Math.max(4, percent)}%` }} />
                  </div>
                  <span className="character-progress-text">
                    {progress ? `${progress.done} / ${progress.total}` : T.PREPARING}
                  </span>
                  <button
                    type="button"
                    className="btn small"
                    title={T.CANCEL_TRANSLATION_TITLE}
                    onClick={props.onCancelTranslate}
                  >
                    <X size={13} />
                    {T.CANCEL_TRANSLATION}
                  </button>
                </div>
              )}
            </section>
          )}

          {edit && (
            <div className="character-edit-note">
              {edit.lang !== null ? T.EDITING_TRANSLATION(languageName(edit.lang)) : T.EDITING_ORIGINAL}
            </div>
          )}

          {section(T.SECTION_SCENARIO, 'scenario', card.scenario)}

          <Section title={T.SECTION_FIRST_MESSAGE}>
            {greetings.length > 1 && (
              <div className="character-greeting-tabs" role="group">
                {greetings.map((_, i) => (
                  <button
                    type="button"
                    key={i}
                    className={`btn small${i === selected ? ' primary' : ''}`}
                    aria-pressed={i === selected}
                    onClick={() => setGreeting(i)}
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
                rows={textareaRows(edit.texts[greetingKey(selected)] ?? '', 4, 12)}
                value={edit.texts[greetingKey(selected)] ?? ''}
                onChange={(event) => setText(greetingKey(selected), event.currentTarget.value)}
              />
            ) : (
              <GreetingBlock text={macros(show(greetingPath(selected), greetings[selected]))} />
            )}
          </Section>

          {section(T.SECTION_PERSONALITY, 'personality', card.personality)}
          {section(T.SECTION_CREATOR_NOTES, 'creator_notes', card.creatorNotes)}

          {hasMore && (
            <section className={`character-more${moreOpen ? ' is-open' : ''}`}>
              <button
                type="button"
                className="character-more-toggle"
                aria-expanded={moreOpen}
                onClick={() => setMoreOpen((open) => !open)}
              >
                <ChevronDown size={15} className="character-more-chevron" />
                {T.SECTION_MORE}
              </button>
              {moreOpen && (
                <div className="character-more-body">
                  {section(T.SECTION_DESCRIPTION, 'description', card.description)}
                  {section(T.SECTION_EXAMPLE, 'mes_example', card.mesExample, { mono: true, text: exampleText })}
                  {lore.length > 0 && (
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
                  )}
                  {section(T.SECTION_SYSTEM_PROMPT, 'system_prompt', card.systemPrompt, { mono: true })}
                  {section(T.SECTION_POST_HISTORY, 'post_history_instructions', card.postHistoryInstructions, { mono: true })}
                </div>
              )}
            </section>
          )}
        </div>
      </div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="character-section">
      <h3 className="character-section-title">{title}</h3>
      {children}
    </section>
  );
}

function GreetingBlock({ text }: { text: string }) {
  return (
    <div className="character-greeting">
      {text.trim() === '' ? <span className="character-empty">{T.NO_GREETING}</span> : <Prose text={text} />}
    </div>
  );
}

function FactsLine({ detail }: { detail: CharacterDetail }) {
  const card = detail.card;
  const facts = useMemo(() => {
    const list: string[] = [];
    if (card.nickname !== '' && card.nickname !== card.name) list.push(T.NICKNAME + card.nickname);
    if (card.creator !== '') list.push(T.AUTHOR + card.creator);
    if (card.characterVersion !== '') list.push(T.VERSION + card.characterVersion);
    list.push(detail.specVersion);
    return list;
  }, [card.nickname, card.name, card.creator, card.characterVersion, detail.specVersion]);
  return (
    <div className="character-fact-line">
      {facts.map((fact, i) => (
        <span key={i}>{fact}</span>
      ))}
    </div>
  );
}
