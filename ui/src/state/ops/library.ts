// The library area: opening, importing, exporting, duplicating and deleting
// characters, and what follows the creators.

import { CommandClient as C } from '../../api/client';
import { confirmDialog, openFileDialog, saveFileDialog } from '../../api/shell';
import type { CharacterSummary, Id } from '../../api/types';
import { exportFileName } from '../../lib/exportName';
import * as T from '../../texts/frame';
import { failure, type OpsDeps } from './deps';
import type { Navigation } from './navigation';
import type { Reads } from './reads';

export const CARD_FILTERS = [{ name: T.CARD_FILTER, extensions: ['png'] }];

/** Paths whose text, in lower case, ends with ".png". */
export function cardPaths(paths: readonly string[]): string[] {
  return paths.filter((p) => typeof p === 'string' && p.toLowerCase().endsWith('.png'));
}

export function createLibraryOps(d: OpsDeps, reads: Reads, nav: Navigation) {
  const fail = failure(d);
  const { reloadCharacters, reloadLists } = reads;

  async function openCharacter(id: Id) {
    if (d.get().library.openCharacter?.id !== id && !(await nav.confirmLeave())) return;
    d.session({ type: 'screen', screen: 'characters' });
    try {
      const [detail, lastChat] = await Promise.all([C.getCharacter(id), C.latestChatForCharacter(id)]);
      d.library({ type: 'open', detail, lastChat });
    } catch (e) {
      fail(e);
    }
  }

  async function importPaths(paths: readonly string[]) {
    const kept = cardPaths(paths);
    if (kept.length === 0) return;
    d.library({ type: 'importing', importing: true });
    try {
      const readLibrary = reads.libraryReadAfterWrite();
      const outcomes = await C.importCards(kept);
      for (const o of outcomes) if (o.error) d.showToast('error', T.importFailed(o.fileName, o.error));
      if (outcomes.some((o) => o.duplicate)) d.showToast('info', T.IMPORT_DUPLICATE);
      await readLibrary();
      // A card that was new is the one the user wants to see; a duplicate only
      // when nothing else came in.
      const opened = outcomes.find((o) => o.character && !o.duplicate) ?? outcomes.find((o) => o.character);
      if (opened?.character) await openCharacter(opened.character.id);
    } catch (e) {
      fail(e);
    } finally {
      d.library({ type: 'importing', importing: false });
    }
  }

  async function importViaDialog() {
    let chosen: string | string[] | null;
    try {
      chosen = await openFileDialog({ multiple: true, filters: CARD_FILTERS });
    } catch (e) {
      fail(e);
      return;
    }
    if (chosen === null || chosen === undefined) return;
    await importPaths(Array.isArray(chosen) ? chosen : [chosen]);
  }

  async function exportCharacter(id: Id, name: string, lang: string) {
    try {
      const dest = await saveFileDialog({ defaultPath: exportFileName(name, lang), filters: CARD_FILTERS });
      if (dest === null || dest === undefined) return;
      await C.exportCharacter(id, lang, dest);
      d.showToast('success', T.EXPORTED);
    } catch (e) {
      fail(e);
    }
  }

  function exportFromLibrary(summary: CharacterSummary) {
    const target = d.get().settings.settings?.targetLang;
    const lang = target && summary.translatedLangs.includes(target) ? target : 'original';
    return exportCharacter(summary.id, summary.name, lang);
  }

  async function deleteCharacter(id: Id, name: string) {
    const confirmed = await confirmDialog(T.deleteCharacterQuestion(name), {
      title: T.DELETE_CHARACTER_TITLE,
      kind: 'warning',
      okLabel: T.DELETE,
      cancelLabel: T.CANCEL,
    });
    if (!confirmed) return;
    try {
      await C.deleteCharacter(id);
      d.library({ type: 'close' });
      d.chats({ type: 'close' });
      await reloadLists();
      d.showToast('success', T.CHARACTER_DELETED);
    } catch (e) {
      fail(e);
    }
  }

  async function duplicateCharacter(id: Id, openCopy: boolean) {
    try {
      const copy = await C.duplicateCharacter(id);
      await reloadCharacters();
      d.showToast('success', T.DUPLICATED);
      if (openCopy) await openCharacter(copy.id);
    } catch (e) {
      fail(e);
    }
  }

  /** A creator saved a character: the creators close and it opens. */
  async function created(id: Id) {
    d.session({ type: 'close', dialog: 'wizard' });
    d.session({ type: 'close', dialog: 'quickCreate' });
    await reloadLists();
    await openCharacter(id);
  }

  return {
    openCharacter,
    importPaths,
    importViaDialog,
    exportCharacter,
    exportFromLibrary,
    deleteCharacter,
    duplicateCharacter,
    created,
  };
}

export type LibraryOps = ReturnType<typeof createLibraryOps>;
