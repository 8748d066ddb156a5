import { useCallback, useEffect, useState } from 'react';
import type { ChatDetail, ChatSummary, Id, ModelInfo, SettingsWithKey } from '../../api/types';
import type { Backdrop } from '../../lib/backdrop';
import { loadBackdrop, saveBackdrop } from '../../state/storage';
import CharacterPanel from './CharacterPanel';
import ChatList from './ChatList';
import ChatPane from './ChatPane';
import './ChatsView.css';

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
  /** Reloads the open chat; the pane waits for it where it can. */
  onChatUpdated: () => Promise<void> | void;
  onRefreshModels: () => void;
}

/** The chats screen: the chat list, or the open chat with its character panel. */
export default function ChatsView(props: ChatsViewProps) {
  const { detail } = props;
  const [panelOpen, setPanelOpen] = useState(false);

  // The open chat's backdrop, read when the chat opens and written on each change.
  const chatId = detail?.chat.id ?? null;
  const [backdrop, setBackdrop] = useState<{ chatId: string; value: Backdrop } | null>(null);
  let current: Backdrop | null = null;
  if (chatId !== null) {
    if (backdrop?.chatId === chatId) current = backdrop.value;
    else {
      current = loadBackdrop(chatId);
      setBackdrop({ chatId, value: current });
    }
  }
  const changeBackdrop = useCallback(
    (patch: Partial<Backdrop>) => {
      if (chatId === null) return;
      setBackdrop((b) => {
        const base = b?.chatId === chatId ? b.value : loadBackdrop(chatId);
        const value = { ...base, ...patch };
        saveBackdrop(chatId, value);
        return { chatId, value };
      });
    },
    [chatId],
  );

  useEffect(() => {
    if (!panelOpen || !detail) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setPanelOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [panelOpen, detail]);

  if (!detail) {
    return (
      <ChatList
        chats={props.chats}
        selectedId={props.selectedId}
        now={new Date()}
        onSelect={props.onSelect}
        onNewChat={props.onNewChat}
        onRenameChat={props.onRenameChat}
        onPinChat={props.onPinChat}
        onDeleteChat={props.onDeleteChat}
      />
    );
  }

  return (
    <section className={`view chats-view chat-open${panelOpen ? ' with-panel' : ''}`}>
      <ChatPane
        key={detail.chat.id}
        locked={props.locked}
        detail={detail}
        chatReady={props.chatReady}
        profileOpen={panelOpen}
        backdrop={current!}
        onBackdropChange={changeBackdrop}
        onBack={props.onBack}
        onToggleProfile={() => setPanelOpen((o) => !o)}
        onOpenProfile={() => setPanelOpen(true)}
        onOpenSettings={props.onOpenSettings}
        onDeleteChat={props.onDeleteChat}
        onChatsChanged={props.onChatsChanged}
        onChatUpdated={props.onChatUpdated}
        models={props.models}
        modelsLoading={props.modelsLoading}
        onRefreshModels={props.onRefreshModels}
        globalProfile={props.globalProfile}
      />
      {panelOpen && (
        <CharacterPanel
          character={detail.character}
          targetLang={props.targetLang}
          onClose={() => setPanelOpen(false)}
          onOpenProfile={() => props.onOpenProfile(detail.character.id)}
        />
      )}
    </section>
  );
}
