// Reading the lists and the open records again, shared by every area. A
// failed read is an error notification; the state stays as it was.

import { CommandClient as C } from '../../api/client';
import type { Id } from '../../api/types';
import { keepUnchanged } from '../../lib/keepUnchanged';
import { failure, type OpsDeps } from './deps';

export function createReads(d: OpsDeps) {
  const fail = failure(d);

  // A list is made to share the items already held before it is dispatched,
  // not only in the reducer: React keeps the last update it applied to a
  // reducer (its action) on the component's other fiber until the component
  // renders again, so an action carrying the answer as read would hold a
  // second copy of every unchanged item (a library's thumbnails: about
  // 137 MB at 4,000 characters) for as long as the screen stays quiet.

  async function reloadCharacters() {
    try {
      const fresh = await C.listCharacters();
      d.library({ type: 'characters', characters: keepUnchanged(d.get().library.characters, fresh) });
    } catch (e) {
      fail(e);
    }
  }

  async function reloadChats() {
    try {
      const fresh = await C.listChats();
      d.chats({ type: 'chats', chats: keepUnchanged(d.get().chats.chats, fresh) });
    } catch (e) {
      fail(e);
    }
  }

  const reloadLists = () => Promise.all([reloadCharacters(), reloadChats()]).then(() => {});

  async function reloadCharacter(id: Id) {
    try {
      d.library({ type: 'reloaded', detail: await C.getCharacter(id) });
    } catch (e) {
      fail(e);
    }
  }

  async function reloadOpenChat() {
    const open = d.get().chats.openChat;
    if (!open) return;
    try {
      d.chats({ type: 'reloaded', detail: await C.getChat(open.chat.id) });
    } catch (e) {
      fail(e);
    }
  }

  // The reads "characters:changed" started: how many, and the newest.
  let changedReads = 0;
  let changedRead: Promise<void> = Promise.resolve();

  /** "characters:changed": the library is read again. */
  function charactersChanged() {
    changedReads++;
    changedRead = reloadCharacters();
    return changedRead;
  }

  /**
   * Taken before a write: the returned call waits until the library has been
   * read after it. An import that stored anything sends "characters:changed"
   * before its answer, and the newest read that event started began after
   * the rows were written; so the library is read once, by that read, and by
   * a read of its own only when no event came.
   */
  function libraryReadAfterWrite(): () => Promise<void> {
    const before = changedReads;
    return () => (changedReads !== before ? changedRead : reloadCharacters());
  }

  return {
    reloadCharacters,
    reloadChats,
    reloadLists,
    reloadCharacter,
    reloadOpenChat,
    charactersChanged,
    libraryReadAfterWrite,
  };
}

export type Reads = ReturnType<typeof createReads>;
