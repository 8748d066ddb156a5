// The settings area: the model list, the theme, saving the settings, the
// data deletions of the settings dialog, and the end of onboarding. Saving
// and deleting reject on a failure, since the dialog shows it; the others
// show it as an error notification.

import { CommandClient as C } from '../../api/client';
import type { Id, Settings, SettingsWithKey } from '../../api/types';
import * as T from '../../texts/frame';
import { keyTestModel, mergeEdits, type ShownTheme } from '../settings';
import { clearVennicStorage } from '../storage';
import { failure, type OpsDeps } from './deps';
import type { LibraryOps } from './library';
import type { Reads } from './reads';

export function createSettingsOps(d: OpsDeps, reads: Reads, library: LibraryOps) {
  const fail = failure(d);
  const { reloadChats, reloadLists } = reads;
  let modelsLoading = false;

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

  async function finishOnboarding(characterId: Id | null) {
    try {
      d.settings({ type: 'loaded', settings: await C.getSettings() });
    } catch (e) {
      fail(e);
    }
    await reloadLists();
    d.session({ type: 'close', dialog: 'onboarding' });
    if (characterId) await library.openCharacter(characterId);
  }

  return {
    loadModels,
    openSettings,
    changeTheme,
    saveSettings,
    deleteAllCharacters,
    deleteAllChats,
    deleteAllSettings,
    finishOnboarding,
  };
}
