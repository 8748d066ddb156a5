// The chats area: opening, starting, renaming, pinning and deleting chats.

import { CommandClient as C } from '../../api/client';
import { confirmDialog } from '../../api/shell';
import type { Id } from '../../api/types';
import * as T from '../../texts/frame';
import { failure, type OpsDeps } from './deps';
import type { Navigation } from './navigation';
import type { Reads } from './reads';

export function createChatOps(d: OpsDeps, reads: Reads, nav: Navigation) {
  const fail = failure(d);
  const { reloadChats } = reads;

  async function openChat(id: Id) {
    d.chats({ type: 'select', id });
    try {
      d.chats({ type: 'loaded', detail: await C.getChat(id) });
    } catch (e) {
      fail(e);
    }
  }

  function openChatScreen(id: Id) {
    void nav.afterLeaving(() => {
      d.session({ type: 'screen', screen: 'chats' });
      void openChat(id);
    });
  }

  async function startChat(greetingIndex: number) {
    const character = d.get().library.openCharacter;
    if (!character) return;
    try {
      const detail = await C.createChat(character.id, greetingIndex);
      await reloadChats();
      d.chats({ type: 'show', detail });
      d.session({ type: 'screen', screen: 'chats' });
      d.library({ type: 'close' });
    } catch (e) {
      fail(e);
    }
  }

  function continueLastChat() {
    const last = d.get().library.lastChat;
    if (!last) return;
    void openChat(last.id);
    d.session({ type: 'screen', screen: 'chats' });
    d.library({ type: 'close' });
  }

  async function renameChat(id: Id, title: string) {
    try {
      const summary = await C.renameChat(id, title);
      await reloadChats();
      d.chats({ type: 'renamed', summary });
    } catch (e) {
      fail(e);
    }
  }

  async function pinChat(id: Id, pinned: boolean) {
    try {
      await C.setChatPinned(id, pinned);
      await reloadChats();
      d.chats({ type: 'pinned', id, pinned });
    } catch (e) {
      fail(e);
    }
  }

  async function deleteChat(id: Id) {
    const confirmed = await confirmDialog(T.DELETE_CHAT_QUESTION, {
      title: T.DELETE_CHAT_TITLE,
      kind: 'warning',
      okLabel: T.DELETE,
      cancelLabel: T.CANCEL,
    });
    if (!confirmed) return;
    try {
      await C.deleteChat(id);
      if (d.get().chats.selectedId === id) d.chats({ type: 'close' });
      await reloadChats();
      d.showToast('success', T.CHAT_DELETED);
    } catch (e) {
      fail(e);
    }
  }

  return { openChat, openChatScreen, startChat, continueLastChat, renameChat, pinChat, deleteChat };
}
