import type { CharacterDetail, ChatSummary, Id, Progress } from '../../api/types';
import { formatExampleDialogue, greetingsOf, shownText } from '../../lib/character';
import { languageName } from '../../lib/languages';
import { displayMacros } from '../../lib/prose';
import * as T from '../../texts/character';
import CharacterHeader from './CharacterHeader';
import CharacterHero from './CharacterHero';
import { CharacterChats, CharacterTranslate } from './CharacterPanels';
import CharacterTexts from './CharacterTexts';
import { useCharacterEdit } from './useCharacterEdit';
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

/** One character's page: picture and facts, its chats, translation, and the card's texts. */
export default function CharacterDetailView(props: CharacterDetailViewProps) {
  const { detail, targetLang } = props;
  const card = detail.card;
  const page = useCharacterEdit(props);
  const { shownLang, edit, moreOpen, togglingNsfw } = page.state;
  const translated = detail.translatedLangs.includes(targetLang);
  const greetings = greetingsOf(card);
  const selected = Math.min(page.state.greeting, greetings.length - 1);
  const show = (path: string, text: string) => shownText(detail, shownLang, path, text);
  const shownName = show('name', card.name);
  const macros = (text: string) => displayMacros(text, shownName);
  const targetName = languageName(targetLang);
  const editing = edit !== null;
  const exampleText = formatExampleDialogue(
    show('mes_example', card.mesExample),
    shownName || card.name,
    props.userName,
  );

  return (
    <div className="view character-view">
      <CharacterHeader
        title={edit ? edit.name || card.name : shownName}
        specVersion={detail.specVersion}
        nsfw={detail.nsfw}
        editSaving={edit ? edit.saving : null}
        aiEditEligible={detail.aiEdit.eligible}
        aiTitle={detail.aiEdit.eligible ? T.AI_EDIT_LABEL : detail.aiEdit.reason || T.AI_EDIT_UNAVAILABLE}
        hasLastChat={props.lastChat !== null}
        onBack={props.onBack}
        onCancelEdit={page.cancelEdit}
        onSave={page.save}
        onAiEdit={props.onAiEdit}
        onEdit={page.startEdit}
        onExport={() => props.onExport(shownLang)}
        onContinueChat={props.onContinueChat}
        onStartChat={() => props.onStartChat(selected)}
        onDuplicate={props.onDuplicate}
        onDelete={props.onDelete}
      />

      <div className="character-body">
        <div className="character-column">
          <CharacterHero
            detail={detail}
            shownName={shownName}
            editName={edit ? edit.name : null}
            editError={edit ? edit.error : null}
            translationName={translated ? targetName : null}
            togglingNsfw={togglingNsfw}
            onName={page.setName}
            onReplaceImage={props.onReplaceImage}
            onToggleNsfw={page.toggleNsfw}
          />

          {!editing && props.chats.length > 0 && (
            <CharacterChats chats={props.chats} names={[card.name, shownName]} onOpenChat={props.onOpenChat} />
          )}

          {!editing && (
            <CharacterTranslate
              translated={translated}
              shownLang={shownLang}
              targetLang={targetLang}
              targetName={targetName}
              translating={props.translating}
              progress={props.progress}
              onShowLang={page.showLang}
              onTranslate={props.onTranslate}
              onTranslateGreetings={props.onTranslateGreetings}
              onCancelTranslate={props.onCancelTranslate}
            />
          )}

          {edit && (
            <div className="character-edit-note">
              {edit.lang !== null ? T.EDITING_TRANSLATION(languageName(edit.lang)) : T.EDITING_ORIGINAL}
            </div>
          )}

          <CharacterTexts
            card={card}
            greetings={greetings}
            selected={selected}
            moreOpen={moreOpen}
            edit={edit && { texts: edit.texts, onText: page.setText }}
            show={show}
            macros={macros}
            exampleText={exampleText}
            onSelectGreeting={page.selectGreeting}
            onToggleMore={page.toggleMore}
          />
        </div>
      </div>
    </div>
  );
}
