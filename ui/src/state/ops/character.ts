// The open character's page (library area): translating it, saving its
// edited texts, its picture and its NSFW mark, exporting it, and the AI
// edit's outcome. Each acts on the character that is open when it is called.

import { CommandClient as C, isCancellation } from '../../api/client';
import { openFileDialog } from '../../api/shell';
import * as T from '../../texts/frame';
import { failure, type OpsDeps } from './deps';
import type { LibraryOps } from './library';
import type { Reads } from './reads';

const IMAGE_FILTERS = [{ name: T.IMAGE_FILTER, extensions: ['png', 'jpg', 'jpeg', 'webp'] }];

export function createCharacterOps(d: OpsDeps, reads: Reads, library: LibraryOps) {
  const fail = failure(d);
  const { reloadCharacter, reloadCharacters, reloadLists } = reads;
  const open = () => d.get().library.openCharacter;

  async function translate(what: 'card' | 'greetings') {
    const { library, settings } = d.get();
    const character = library.openCharacter;
    if (!character || !settings.settings) return;
    const id = character.id;
    const lang = settings.settings.targetLang;
    d.translation({ type: 'start', id });
    try {
      await (what === 'card' ? C.translateCharacter(id, lang) : C.translateGreetings(id, lang));
      await Promise.all([reloadCharacter(id), reloadLists()]);
      d.showToast('success', what === 'card' ? T.TRANSLATED_CARD : T.TRANSLATED_GREETINGS);
    } catch (e) {
      if (isCancellation(e)) {
        await Promise.all([reloadCharacter(id), reloadLists()]);
        d.showToast('info', T.TRANSLATE_CANCELLED);
      } else {
        fail(e);
      }
    } finally {
      d.translation({ type: 'finish', id });
    }
  }

  async function cancelTranslate() {
    const character = open();
    if (!character) return;
    try {
      await C.cancelTranslate(character.id);
    } catch (e) {
      fail(e);
    }
  }

  /** Rejects on a failure: the page shows it beside its edits. */
  async function saveFields(fields: Record<string, string>, name: string, lang: string | null) {
    const character = open();
    if (!character) return;
    const id = character.id;
    const trimmed = name.trim();
    if (lang) {
      if (trimmed !== '') await C.updateCharacterText(id, 'name', trimmed, lang);
      for (const [path, text] of Object.entries(fields)) await C.updateCharacterText(id, path, text, lang);
    } else {
      if (trimmed !== '') await C.renameCharacter(id, trimmed);
      for (const [path, text] of Object.entries(fields)) await C.updateCharacterText(id, path, text, null);
    }
    await Promise.all([reloadCharacter(id), reloadLists()]);
    d.showToast('success', T.SAVED);
  }

  async function replaceImage() {
    try {
      const chosen = await openFileDialog({ multiple: false, filters: IMAGE_FILTERS });
      if (typeof chosen !== 'string') return;
      d.session({ type: 'crop', src: await C.readImageDataUrl(chosen) });
    } catch (e) {
      fail(e);
    }
  }

  async function finishCrop(dataUrl: string) {
    d.session({ type: 'crop', src: null });
    const character = open();
    if (!character) return;
    try {
      await C.replaceCharacterImageData(character.id, dataUrl);
      await Promise.all([reloadCharacter(character.id), reloadCharacters()]);
      d.showToast('success', T.IMAGE_REPLACED);
    } catch (e) {
      fail(e);
    }
  }

  async function toggleNsfw(nsfw: boolean) {
    const character = open();
    if (!character) return;
    try {
      await C.setCharacterNsfw(character.id, nsfw);
      await Promise.all([reloadCharacter(character.id), reloadCharacters()]);
      d.showToast('success', nsfw ? T.NSFW_ON : T.NSFW_OFF);
    } catch (e) {
      fail(e);
    }
  }

  function exportFromDetail(lang: string) {
    const character = open();
    if (!character) return Promise.resolve();
    return library.exportCharacter(character.id, character.card.name, lang);
  }

  async function aiEditApplied() {
    d.session({ type: 'aiEdit', id: null });
    const character = open();
    await Promise.all([character ? reloadCharacter(character.id) : null, reloadLists()]);
    d.showToast('success', T.CARD_CHANGED);
  }

  return {
    translate,
    cancelTranslate,
    saveFields,
    replaceImage,
    finishCrop,
    toggleNsfw,
    exportFromDetail,
    aiEditApplied,
  };
}
