import type { ChatDetail, ChatSummary, Id, ModelInfo, SettingsWithKey } from '../../api/types';

export interface ChatsViewProps {
  locked: boolean;
  chats: ChatSummary[];
  selectedId: Id | null;
  /** The open chat. */
  detail: ChatDetail | null;
  /** A key is stored and the chat's own model or the global chat model is set. */
  chatReady: boolean;
  targetLang: string;
  models: ModelInfo[];
  modelsLoading: boolean;
  /** The global settings. */
  globalProfile: SettingsWithKey;
  onSelect: (id: Id) => void;
  onBack: () => void;
  onRenameChat: (id: Id, title: string) => void;
  onPinChat: (id: Id, pinned: boolean) => void;
  onNewChat: () => void;
  onDeleteChat: (id: Id) => void;
  onOpenSettings: () => void;
  /** Opens the character's page. */
  onOpenProfile: (characterId: Id) => void;
  /** Reads the chat list again. */
  onChatsChanged: () => void;
  /** Reloads the open chat. */
  onChatUpdated: () => void;
  onRefreshModels: () => void;
}

/** The chats screen. FIXME: placeholder body until the chats view lands. */
export default function ChatsView({ chats, detail, onSelect, onBack }: ChatsViewProps) {
  return (
    <section className="view chats-view">
      <header className="view-header">
        {detail && (
          <button className="btn ghost" onClick={onBack}>
            Назад
          </button>
        )}
        <h1 className="view-title">{detail ? detail.chat.title : 'Чаты'}</h1>
      </header>
      <div className="view-body">
        {!detail && (
          <ul className="placeholder-list">
            {chats.map((c) => (
              <li key={c.id}>
                <button className="btn ghost" onClick={() => onSelect(c.id)}>
                  {c.characterName}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}
