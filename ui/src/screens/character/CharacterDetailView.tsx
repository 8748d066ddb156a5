import type { CharacterDetail, ChatSummary, Id, Progress } from '../../api/types';

export interface CharacterDetailViewProps {
  detail: CharacterDetail;
  /** The settings' card language. */
  targetLang: string;
  userName: string;
  /** The last translation progress event of this character, if any. */
  progress: Progress | null;
  translating: boolean;
  lastChat: ChatSummary | null;
  /** The chats of this character, in the order of the chat list. */
  chats: ChatSummary[];
  onBack: () => void;
  onTranslate: () => void;
  onTranslateGreetings: () => void;
  onCancelTranslate: () => void;
  onAiEdit: () => void;
  /** Exports in `lang` (a language code or "original"). */
  onExport: (lang: string) => void;
  onDelete: () => void;
  /** Duplicates and opens the copy. */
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
  onToggleNsfw: (nsfw: boolean) => void;
  onReplaceImage: () => void;
}

/** One character's page. FIXME: placeholder body until the character page lands. */
export default function CharacterDetailView({ detail, onBack }: CharacterDetailViewProps) {
  return (
    <section className="view character-detail">
      <header className="view-header">
        <button className="btn ghost" onClick={onBack}>
          Назад
        </button>
        <h1 className="view-title">{detail.name}</h1>
      </header>
      <div className="view-body" />
    </section>
  );
}
