// The settings dialog inside the real App, with the shell's operations behind
// it: what reaches the back end when the user saves or deletes.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import App from '../src/App';
import type { SettingsWithKey } from '../src/api/types';
import * as T from '../src/texts/settings';
import { KEY_TITLE } from '../src/texts/onboarding';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { stored } from './settingsFixture';

// The whole app renders behind the dialog; on a loaded machine that takes a while.
const SLOW = { timeout: 5000 };
const KEY_401 = 'Неверный API-ключ nano-gpt (HTTP 401): Invalid key';

describe('settings in the app', () => {
  let bridge: FakeBridge;
  let settings: SettingsWithKey;
  beforeEach(() => {
    bridge = installFakeBridge();
    settings = { ...stored, chatModel: 'm/chat', translationModel: 'm/chat' };
    bridge.on('security_status', () => ({ pinEnabled: false, locked: false }));
    bridge.on('get_settings', () => settings);
    bridge.on('list_characters', () => []);
    bridge.on('list_chats', () => []);
    bridge.on('startup_route', () => ({ characterId: null, chatId: null }));
    bridge.on('default_prompts', () => ({ rules: '', voice: '', style: '## Стиль' }));
    bridge.on('list_models', () => []);
    bridge.on('set_api_key', () => null);
    bridge.on('save_settings', (args) => {
      settings = { ...(args.settings as SettingsWithKey), hasApiKey: settings.hasApiKey };
      return null;
    });
  });

  async function openSettings() {
    render(<App />);
    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain('startup_route'), SLOW);
    await waitFor(() => expect(document.querySelector('.app')).toBeTruthy(), SLOW);
    fireEvent.keyDown(window, { key: ',', code: 'Comma', ctrlKey: true });
    return screen.findByRole('dialog', { name: T.SETTINGS_TITLE }, SLOW);
  }
  const after = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);

  it('a key that fails its test against the edited address stores neither the key nor the settings', async () => {
    bridge.on('test_api_key', (args) => {
      if (args.key === 'sk-bad') throw KEY_401;
      return 'Ключ работает';
    });
    await openSettings();
    fireEvent.change(screen.getByLabelText(T.USER_NAME), { target: { value: 'Ада' } });
    fireEvent.change(screen.getByLabelText(T.API_KEY_LABEL), { target: { value: ' sk-bad ' } });
    fireEvent.click(screen.getByRole('tab', { name: T.TAB_ADVANCED }));
    fireEvent.change(screen.getByLabelText(T.API_ADDRESS), { target: { value: 'http://127.0.0.1:9/v1' } });
    fireEvent.click(screen.getByRole('button', { name: T.SAVE }));

    await waitFor(() => expect(document.querySelector('.settings-footer-error')!.textContent).toBe(KEY_401), SLOW);
    // (The sidebar's own check of the stored key may run meanwhile.)
    expect(after('test_api_key').find((c) => c.args.key === 'sk-bad')!.args).toEqual({
      key: 'sk-bad',
      model: 'm/chat',
      baseUrl: 'http://127.0.0.1:9/v1',
    });
    expect(after('set_api_key')).toEqual([]);
    expect(after('save_settings')).toEqual([]);
    expect(screen.getByRole('dialog', { name: T.SETTINGS_TITLE })).toBeTruthy();

    // A good key is stored, then the settings; the dialog closes with the notice.
    fireEvent.click(screen.getByRole('tab', { name: T.TAB_BASIC }));
    fireEvent.change(screen.getByLabelText(T.API_KEY_LABEL), { target: { value: 'sk-good' } });
    fireEvent.click(screen.getByRole('button', { name: T.SAVE }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: T.SETTINGS_TITLE })).toBeNull(), SLOW);
    expect(after('set_api_key').map((c) => c.args)).toEqual([{ key: 'sk-good' }]);
    expect(after('save_settings')[0].args.settings).toMatchObject({ userName: 'Ада', baseUrl: 'http://127.0.0.1:9/v1' });
    expect(await screen.findByText('Настройки сохранены', {}, SLOW)).toBeTruthy();
  }, 20_000);

  it('deleting the settings and the key clears the page storage and returns to onboarding', async () => {
    bridge.on('test_api_key', () => 'Ключ работает');
    bridge.onShell('dialog_confirm', () => true);
    bridge.on('delete_all_settings_and_key', () => {
      settings = { ...stored, hasApiKey: false };
      return null;
    });
    localStorage.setItem('vennic:draft:c1', 'черновик');
    localStorage.setItem('other-app', 'x');
    await openSettings();
    fireEvent.click(screen.getByRole('tab', { name: T.TAB_DATA }));
    fireEvent.click(screen.getByRole('button', { name: T.DELETE_SETTINGS }));
    expect(await screen.findByText(KEY_TITLE, {}, SLOW)).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: T.SETTINGS_TITLE })).toBeNull();
    expect(Object.keys(localStorage).filter((k) => k.startsWith('vennic:'))).toEqual([]);
    expect(localStorage.getItem('other-app')).toBe('x');
    localStorage.clear();
  }, 20_000);
});
