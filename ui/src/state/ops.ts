// The operations App hands to the screens as callbacks. Each calls its
// commands in a fixed order and changes App's state only through the area
// reducers. Unless said otherwise a failure becomes an error notification and
// leaves the state as it was; the operations whose callers show the error
// themselves (saving fields, saving settings, deleting data) reject instead.

import type { Dispatch } from 'react';
import { CommandClient as C, errorText, isCancellation } from '../api/client';
import { confirmDialog, openFileDialog, saveFileDialog } from '../api/shell';
import type { CharacterSummary, Id, Settings, SettingsWithKey } from '../api/types';
import { exportFileName } from '../lib/exportName';
import * as T from '../texts/frame';
import type { ChatsAction, ChatsState } from './chats';
import type { LibraryAction, LibraryState } from './library';
import type { ShowToast } from './notifications';
import type { SecurityAction, SecurityState } from './security';
import type { Screen, SessionAction, SessionState } from './session';
import { keyTestModel, mergeEdits, type SettingsAction, type SettingsState, type ShownTheme } from './settings';
import { clearVennicStorage, writeSidebarOpen } from './storage';
import type { TranslationAction } from './translation';

export interface Snapshot {
  library: LibraryState;
  chats: ChatsState;
  session: SessionState;
  security: SecurityState;
  settings: SettingsState;
}

export interface OpsDeps {
  /** The state as of the last render. */
  get(): Snapshot;
  library: Dispatch<LibraryAction>;
  chats: Dispatch<ChatsAction>;
  session: Dispatch<SessionAction>;
  security: Dispatch<SecurityAction>;
  settings: Dispatch<SettingsAction>;
  translation: Dispatch<TranslationAction>;
  showToast: ShowToast;
  /** Sets the synchronous lock mirror that `showToast` reads. */
  setLockedMirror(locked: boolean): void;
  /** Locking closes the update dialog, which the update state owns. */
  closeUpdatesForLock(): void;
  /**
   * Whether the first load has begun. An unlock re-reads the lists only
   * then: before it the first load itself reads them once unlocked. Begun
   * and unfinished still re-reads, so lists that failed because the lock
   * came in the middle of the first load are read again.
   */
  firstLoadStarted(): boolean;
  /** The character page holds edits that are not saved. */
  hasUnsavedChanges(): boolean;
}

const CARD_FILTERS = [{ name: T.CARD_FILTER, extensions: ['png'] }];
const IMAGE_FILTERS = [{ name: T.IMAGE_FILTER, extensions: ['png', 'jpg', 'jpeg', 'webp'] }];

/** Paths whose text, in lower case, ends with ".png". */
export function cardPaths(paths: readonly string[]): string[] {
  return paths.filter((p) => typeof p === 'string' && p.toLowerCase().endsWith('.png'));
}

export function createShellOps(d: OpsDeps) {
  const fail = (e: unknown) => d.showToast('error', errorText(e));
  let modelsLoading = false;
  let askingToLeave = false;

  /**
   * Every way off the character page asks first while it holds unsaved
   * edits; true when there are none or the user chose to leave. One question
   * at a time: a second way out while it is shown counts as "stay".
   */
  async function confirmLeave(): Promise<boolean> {
    if (!d.hasUnsavedChanges()) return true;
    if (askingToLeave) return false;
    askingToLeave = true;
    try {
      return await confirmDialog(T.UNSAVED_QUESTION, {
        title: T.UNSAVED_TITLE,
        kind: 'warning',
        okLabel: T.LEAVE,
        cancelLabel: T.STAY,
      });
    } finally {
      askingToLeave = false;
    }
  }

  /** Runs `leave` at once without unsaved edits, else once the user agreed to lose them. */
  function afterLeaving(leave: () => unknown): Promise<void> {
    if (!d.hasUnsavedChanges()) {
      leave();
      return Promise.resolve();
    }
    return confirmLeave().then((ok) => {
      if (ok) leave();
    });
  }

  async function reloadCharacters() {
    try {
      d.library({ type: 'characters', characters: await C.listCharacters() });
    } catch (e) {
      fail(e);
    }
  }

  async function reloadChats() {
    try {
      d.chats({ type: 'chats', chats: await C.listChats() });
    } catch (e) {
      fail(e);
    }
  }

  const reloadLists = () => Promise.all([reloadCharacters(), reloadChats()]).then(() => {});

  // The reads "characters:changed" started: how many, and the newest.
  let changedReads = 0;
  let changedRead: Promise<void> = Promise.resolve();

  /** "characters:changed": the library is read again. */
  function charactersChanged() {
    changedReads++;
    changedRead = reloadCharacters();
    return changedRead;
  }

  async function openCharacter(id: Id) {
    if (d.get().library.openCharacter?.id !== id && !(await confirmLeave())) return;
    d.session({ type: 'screen', screen: 'characters' });
    try {
      const [detail, lastChat] = await Promise.all([C.getCharacter(id), C.latestChatForCharacter(id)]);
      d.library({ type: 'open', detail, lastChat });
    } catch (e) {
      fail(e);
    }
  }

  async function reloadCharacter(id: Id) {
    try {
      d.library({ type: 'reloaded', detail: await C.getCharacter(id) });
    } catch (e) {
      fail(e);
    }
  }

  async function openChat(id: Id) {
    d.chats({ type: 'select', id });
    try {
      d.chats({ type: 'loaded', detail: await C.getChat(id) });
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

  /** Sidebar navigation and the shortcuts: switching closes what the screen had open. */
  function navigate(screen: Screen) {
    void afterLeaving(() => {
      d.session({ type: 'screen', screen });
      if (screen === 'characters') d.library({ type: 'close' });
      else d.chats({ type: 'close' });
    });
  }

  function openChatScreen(id: Id) {
    void afterLeaving(() => {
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

  function setSidebarOpen(open: boolean) {
    d.session({ type: 'sidebar', open });
    writeSidebarOpen(open);
  }

  async function loadModels() {
    if (modelsLoading) return;
    modelsLoading = true;
    d.settings({ type: 'modelsLoading', loading: true });
    try {
      d.settings({ type: 'models', models: await C.listModels() });
    } catch (e) {
      fail(e);
    } finally {
      modelsLoading = false;
      d.settings({ type: 'modelsLoading', loading: false });
    }
  }

  function openSettings() {
    d.session({ type: 'open', dialog: 'settings' });
    if (d.get().settings.models.length === 0) void loadModels();
  }

  async function importPaths(paths: readonly string[]) {
    const kept = cardPaths(paths);
    if (kept.length === 0) return;
    d.library({ type: 'importing', importing: true });
    try {
      const changedBefore = changedReads;
      const outcomes = await C.importCards(kept);
      for (const o of outcomes) if (o.error) d.showToast('error', T.importFailed(o.fileName, o.error));
      if (outcomes.some((o) => o.duplicate)) d.showToast('info', T.IMPORT_DUPLICATE);
      // An import that stored anything sends "characters:changed" before its
      // answer, and the newest read that event started began after the
      // import's rows were written: the library is read once, by that read.
      await (changedReads !== changedBefore ? changedRead : reloadCharacters());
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
    const character = d.get().library.openCharacter;
    if (!character) return;
    try {
      await C.cancelTranslate(character.id);
    } catch (e) {
      fail(e);
    }
  }

  async function saveFields(fields: Record<string, string>, name: string, lang: string | null) {
    const character = d.get().library.openCharacter;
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
    const character = d.get().library.openCharacter;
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
    const character = d.get().library.openCharacter;
    if (!character) return;
    try {
      await C.setCharacterNsfw(character.id, nsfw);
      await Promise.all([reloadCharacter(character.id), reloadCharacters()]);
      d.showToast('success', nsfw ? T.NSFW_ON : T.NSFW_OFF);
    } catch (e) {
      fail(e);
    }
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

  function exportFromDetail(lang: string) {
    const character = d.get().library.openCharacter;
    if (!character) return Promise.resolve();
    return exportCharacter(character.id, character.card.name, lang);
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

  /**
   * While the settings in use are the built-in fallback (the first load could
   * not read them), a save first reads the stored ones again; when that read
   * fails too, nothing is saved, so defaults never overwrite stored settings.
   * Answers the stored settings, or null when they are already in use.
   */
  async function rereadIfFallback(): Promise<SettingsWithKey | null> {
    if (!d.get().settings.fallback) return null;
    const stored = await C.getSettings();
    d.settings({ type: 'loaded', settings: stored });
    return stored;
  }

  async function changeTheme(theme: ShownTheme) {
    let current = d.get().settings.settings;
    if (!current) return;
    if (d.get().settings.fallback) {
      try {
        current = (await rereadIfFallback()) ?? current;
      } catch (e) {
        fail(e);
        return;
      }
    }
    d.settings({ type: 'patch', patch: { theme } });
    try {
      await C.saveSettings({ ...current, theme });
    } catch (e) {
      fail(e);
    }
  }

  async function saveSettings(edited: SettingsWithKey, key: string | null) {
    let settings: Settings = edited;
    const base = d.get().settings.settings;
    const stored = await rereadIfFallback();
    if (stored && base) settings = mergeEdits<Settings>(stored, base, edited);
    if (key) {
      const model = keyTestModel(settings);
      if (model === '') throw T.KEY_TEST_NEEDS_MODEL;
      await C.testApiKey(key, model, settings.baseUrl);
      await C.setApiKey(key);
    }
    await C.saveSettings(settings);
    d.settings({ type: 'loaded', settings: await C.getSettings() });
    d.session({ type: 'close', dialog: 'settings' });
    d.showToast('success', T.SETTINGS_SAVED);
  }

  async function deleteAllCharacters() {
    await C.deleteAllCharacters();
    d.library({ type: 'close' });
    d.chats({ type: 'close' });
    await reloadLists();
    d.session({ type: 'close', dialog: 'settings' });
    d.showToast('success', T.ALL_CHARACTERS_DELETED);
  }

  async function deleteAllChats() {
    await C.deleteAllChats();
    d.chats({ type: 'close' });
    await reloadChats();
    d.session({ type: 'close', dialog: 'settings' });
    d.showToast('success', T.ALL_CHATS_DELETED);
  }

  async function deleteAllSettings() {
    await C.deleteAllSettingsAndKey();
    clearVennicStorage();
    d.settings({ type: 'loaded', settings: await C.getSettings() });
    d.chats({ type: 'close' });
    try {
      const status = await C.securityStatus();
      d.setLockedMirror(status.locked);
      d.security({ type: 'status', status, applyLock: true });
    } catch {
      /* the old status stays; the lock gate decides anyway */
    }
    d.session({ type: 'close', dialog: 'settings' });
    d.session({ type: 'close', dialog: 'wizard' });
    d.session({ type: 'open', dialog: 'onboarding' });
  }

  async function lockNow() {
    if (!d.get().security.status.pinEnabled) return;
    try {
      await C.lockApp();
    } catch (e) {
      fail(e);
      return;
    }
    d.session({ type: 'locked' });
    d.closeUpdatesForLock();
    d.setLockedMirror(true);
    d.security({ type: 'locked' });
  }

  async function afterUnlock() {
    d.setLockedMirror(false);
    d.security({ type: 'unlocked' });
    try {
      d.security({ type: 'status', status: await C.securityStatus(), applyLock: false });
    } catch {
      /* ignored: the unlock itself succeeded */
    }
    if (!d.firstLoadStarted()) return;
    const { library } = d.get();
    await Promise.all([
      reloadLists(),
      library.openCharacter ? reloadCharacter(library.openCharacter.id) : null,
      reloadOpenChat(),
    ]);
  }

  async function created(id: Id) {
    d.session({ type: 'close', dialog: 'wizard' });
    d.session({ type: 'close', dialog: 'quickCreate' });
    await reloadLists();
    await openCharacter(id);
  }

  async function aiEditApplied() {
    d.session({ type: 'aiEdit', id: null });
    const character = d.get().library.openCharacter;
    await Promise.all([character ? reloadCharacter(character.id) : null, reloadLists()]);
    d.showToast('success', T.CARD_CHANGED);
  }

  async function finishOnboarding(characterId: Id | null) {
    try {
      d.settings({ type: 'loaded', settings: await C.getSettings() });
    } catch (e) {
      fail(e);
    }
    await reloadLists();
    d.session({ type: 'close', dialog: 'onboarding' });
    if (characterId) await openCharacter(characterId);
  }

  async function openExternal(url: string) {
    try {
      await C.openExternal(url);
    } catch (e) {
      fail(e);
    }
  }

  return {
    confirmLeave,
    reloadCharacters,
    charactersChanged,
    reloadChats,
    reloadLists,
    openCharacter,
    reloadCharacter,
    openChat,
    reloadOpenChat,
    navigate,
    openChatScreen,
    startChat,
    continueLastChat,
    setSidebarOpen,
    loadModels,
    openSettings,
    importPaths,
    importViaDialog,
    translate,
    cancelTranslate,
    saveFields,
    replaceImage,
    finishCrop,
    toggleNsfw,
    exportCharacter,
    exportFromLibrary,
    exportFromDetail,
    deleteCharacter,
    duplicateCharacter,
    renameChat,
    pinChat,
    deleteChat,
    changeTheme,
    saveSettings,
    deleteAllCharacters,
    deleteAllChats,
    deleteAllSettings,
    lockNow,
    afterUnlock,
    created,
    aiEditApplied,
    finishOnboarding,
    openExternal,
  };
}

export type ShellOps = ReturnType<typeof createShellOps>;
