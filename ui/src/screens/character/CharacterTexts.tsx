import type { CardView } from '../../api/types';
import { greetingPath } from '../../lib/character';
import * as T from '../../texts/character';
import { GreetingSection, LoreSection, MoreSection, TextSection, type SectionEdit } from './CharacterSections';

export interface CharacterTextsProps {
  card: CardView;
  greetings: string[];
  selected: number;
  moreOpen: boolean;
  edit: SectionEdit | null;
  /** The shown text at a segment path, given the card's text there. */
  show: (path: string, text: string) => string;
  /** Replaces the name macros in a shown text. */
  macros: (text: string) => string;
  /** The example dialogue as shown, names filled in. */
  exampleText: string;
  onSelectGreeting: (index: number) => void;
  onToggleMore: () => void;
}

/** The card's texts in page order, shown or (while editing) as text areas; the rarer ones fold under "more". */
export default function CharacterTexts(props: CharacterTextsProps) {
  const { card, greetings, selected, edit, macros } = props;
  const shownAt = (path: string, text: string) => macros(props.show(path, text));
  const hasMore =
    edit !== null ||
    [card.description, card.mesExample, card.systemPrompt, card.postHistoryInstructions].some((t) => t.trim() !== '') ||
    card.lore.length > 0;
  const textAt = (title: string, path: string, cardText: string, mono = false) => (
    <TextSection title={title} path={path} text={shownAt(path, cardText)} mono={mono} edit={edit} />
  );
  return (
    <>
      {textAt(T.SECTION_SCENARIO, 'scenario', card.scenario)}
      <GreetingSection
        count={greetings.length}
        selected={selected}
        text={shownAt(greetingPath(selected), greetings[selected])}
        edit={edit}
        onSelect={props.onSelectGreeting}
      />
      {textAt(T.SECTION_PERSONALITY, 'personality', card.personality)}
      {textAt(T.SECTION_CREATOR_NOTES, 'creator_notes', card.creatorNotes)}

      {hasMore && (
        <MoreSection open={props.moreOpen} onToggle={props.onToggleMore}>
          {textAt(T.SECTION_DESCRIPTION, 'description', card.description)}
          <TextSection
            title={T.SECTION_EXAMPLE}
            path="mes_example"
            text={macros(props.exampleText)}
            mono
            edit={edit}
          />
          <LoreSection lore={card.lore} show={props.show} macros={macros} />
          {textAt(T.SECTION_SYSTEM_PROMPT, 'system_prompt', card.systemPrompt, true)}
          {textAt(T.SECTION_POST_HISTORY, 'post_history_instructions', card.postHistoryInstructions, true)}
        </MoreSection>
      )}
    </>
  );
}
