import type { SettingsWithKey } from '../../api/types';
import type { AppState } from '../../state/app/useAppState';
import CharacterDetailView from '../character/CharacterDetailView';
import ChatsView from '../chats/ChatsView';
import CharactersView from '../library/CharactersView';

export type FrameMainProps = Pick<
  AppState,
  'library' | 'chats' | 'session' | 'settingsState' | 'translation' | 'dispatch' | 'ops' | 'setUnsaved'
> & {
  settings: SettingsWithKey;
  locked: boolean;
};

/** The frame's main area: the library or a character's page, or the chats. */
export default function FrameMain(props: FrameMainProps) {
  const { library, chats, session, settingsState, translation, dispatch, ops, settings } = props;
  const openCharacter = library.openCharacter;
  const openChat = chats.openChat;
  const chatReady =
    settings.hasApiKey && ((openChat?.settings.model ?? '').trim() !== '' || settings.chatModel.trim() !== '');
  return (
    <main className="main" data-view={session.screen === 'chats' ? 'chats' : openCharacter ? 'character' : 'library'}>
      {session.screen === 'characters' ? (
        openCharacter ? (
          <CharacterDetailView
            detail={openCharacter}
            targetLang={settings.targetLang}
            userName={settings.userName}
            progress={translation.progress[openCharacter.id] ?? null}
            translating={translation.translating[openCharacter.id] ?? false}
            lastChat={library.lastChat}
            chats={chats.chats.filter((c) => c.characterId === openCharacter.id)}
            onBack={() => dispatch.library({ type: 'close' })}
            onTranslate={() => void ops.translate('card')}
            onTranslateGreetings={() => void ops.translate('greetings')}
            onCancelTranslate={() => void ops.cancelTranslate()}
            onAiEdit={() => dispatch.session({ type: 'aiEdit', id: openCharacter.id })}
            onExport={(lang) => void ops.exportFromDetail(lang)}
            onDelete={() => void ops.deleteCharacter(openCharacter.id, openCharacter.card.name)}
            onDuplicate={() => void ops.duplicateCharacter(openCharacter.id, true)}
            onOpenChat={(id) => {
              dispatch.session({ type: 'screen', screen: 'chats' });
              dispatch.library({ type: 'close' });
              void ops.openChat(id);
            }}
            onContinueChat={ops.continueLastChat}
            onStartChat={(index) => void ops.startChat(index)}
            onSaveFields={ops.saveFields}
            onToggleNsfw={ops.toggleNsfw}
            onReplaceImage={() => void ops.replaceImage()}
            onUnsavedChange={props.setUnsaved}
          />
        ) : (
          <CharactersView
            characters={library.characters}
            importing={library.importing}
            onOpen={(id) => void ops.openCharacter(id)}
            onImport={() => void ops.importViaDialog()}
            onCreate={() => dispatch.session({ type: 'open', dialog: 'wizard' })}
            onQuickCreate={() => dispatch.session({ type: 'open', dialog: 'quickCreate' })}
            onDownload={(summary) => void ops.exportFromLibrary(summary)}
            onDuplicate={(summary) => void ops.duplicateCharacter(summary.id, false)}
            onDelete={(summary) => void ops.deleteCharacter(summary.id, summary.name)}
          />
        )
      ) : (
        <ChatsView
          locked={props.locked}
          chats={chats.chats}
          selectedId={chats.selectedId}
          detail={openChat}
          chatReady={chatReady}
          targetLang={settings.targetLang}
          models={settingsState.models}
          modelsLoading={settingsState.modelsLoading}
          globalProfile={settings}
          onSelect={(id) => void ops.openChat(id)}
          onBack={() => dispatch.chats({ type: 'close' })}
          onRenameChat={(id, title) => void ops.renameChat(id, title)}
          onPinChat={(id, pinned) => void ops.pinChat(id, pinned)}
          onNewChat={() => {
            dispatch.session({ type: 'screen', screen: 'characters' });
            dispatch.library({ type: 'close' });
          }}
          onDeleteChat={(id) => void ops.deleteChat(id)}
          onOpenSettings={ops.openSettings}
          onOpenProfile={(id) => void ops.openCharacter(id)}
          onChatsChanged={() => void ops.reloadChats()}
          onChatUpdated={ops.reloadOpenChat}
          onRefreshModels={() => void ops.loadModels()}
        />
      )}
    </main>
  );
}
