import { describe, expect, it, vi } from 'vitest';
import type { Settings } from '../src/api/types';
import { candidateModels, classifyKeyError, initialLanguage, initialName, withTimeout } from '../src/lib/onboarding';
import { checkPinForm, pinDigits, type PinMode } from '../src/lib/pin';
import {
  apiHost,
  formatTemperature,
  modelServiceSite,
  normalizeSettingsDraft,
  selectedPreset,
  sendsKeyUnencrypted,
} from '../src/lib/settingsDraft';
import { CONNECT_FAILED, KEY_REJECTED, MODEL_SILENT, NO_CONNECTION } from '../src/texts/onboarding';
import { PIN_CURRENT_MISSING, PIN_MISMATCH, PIN_NOT_FOUR_DIGITS } from '../src/texts/settings';

const DEF = 'default/model';
const models = (chatModel: string, translationModel: string) => ({ chatModel, translationModel }) as Settings;

describe('settings draft', () => {
  it.each([
    ['both blank take the default', '', ' ', DEF, DEF],
    ['a blank chat model takes the trimmed translation model', ' ', '  tm ', 'tm', '  tm '],
    ['a blank translation model takes the trimmed chat model', ' cm ', '', ' cm ', 'cm'],
    ['set values stay as they are', ' cm ', 'tm', ' cm ', 'tm'],
  ])('%s', (_, chat, translation, wantChat, wantTranslation) => {
    const input = { ...models(chat, translation), temperature: 0.5, hasApiKey: true };
    const draft = normalizeSettingsDraft(input, DEF);
    expect(draft).toEqual({ ...input, chatModel: wantChat, translationModel: wantTranslation });
    expect(input.chatModel).toBe(chat); // the shell's record is not touched
  });

  it('marks a preset only when both models are its id', () => {
    const presets = [{ id: 'a' }, { id: 'b' }];
    expect(selectedPreset(models('b', 'b'), presets)).toEqual({ id: 'b' });
    expect(selectedPreset(models('a', 'b'), presets)).toBeNull();
    expect(selectedPreset(models('c', 'c'), presets)).toBeNull();
  });

  it.each([
    ['', 'nano-gpt.com', false],
    ['  https://nano-gpt.com/api/v1/ ', 'nano-gpt.com', false],
    ['http://127.0.0.1:8080/v1', '127.0.0.1', false],
    ['http://[::1]:8080/v1', '::1', false],
    ['http://LocalHost/v1', 'localhost', false],
    ['http://192.168.1.20:5000/v1', '192.168.1.20', true],
    ['http://models.lan/v1', 'models.lan', true],
    ['https://192.168.1.20/v1', '192.168.1.20', false],
    ['not an address', 'not an address', false],
  ])('address %j names host %j, unencrypted %j', (url, host, unencrypted) => {
    expect(apiHost(url)).toBe(host);
    expect(sendsKeyUnencrypted(url)).toBe(unencrypted);
  });

  it.each([
    ['', 'https://nano-gpt.com'],
    ['  https://nano-gpt.com/api/v1/ ', 'https://nano-gpt.com'],
    ['http://127.0.0.1:8080/v1', 'http://127.0.0.1:8080'],
    ['https://Models.Example:8443/v1', 'https://models.example:8443'],
    ['not an address', 'https://nano-gpt.com'],
    ['ftp://files.example/v1', 'https://nano-gpt.com'],
  ])('the model service of address %j has its site at %j', (url, site) => expect(modelServiceSite(url)).toBe(site));

  it.each([
    [0.85, '0.85'],
    [1, '1.00'],
    [0, '0.00'],
    [1.5, '1.50'],
  ])('temperature %d shows as %s', (t, shown) => expect(formatTemperature(t)).toBe(shown));
});

describe('onboarding', () => {
  it.each([
    ['settings models first, then the recommended', 'cm', 'tm', ['r1', 'r2', 'r3'], ['cm', 'tm', 'r1', 'r2', 'r3']],
    ['trimmed, blanks dropped, repeats kept at their first place', ' r2 ', '  ', ['r1', 'r2 ', ' r1'], ['r2', 'r1']],
    ['nothing set: only the recommended', '', '', ['r1', 'r2', 'r3'], ['r1', 'r2', 'r3']],
  ])('candidate models: %s', (_, chat, translation, recommended, want) => {
    expect(candidateModels(models(chat, translation), recommended)).toEqual(want);
  });

  it.each([
    ['Неверный API-ключ nano-gpt (HTTP 401): Invalid key', KEY_REJECTED],
    ['Доступ к модели запрещён (HTTP 403)', KEY_REJECTED],
    ['Unauthorized', KEY_REJECTED],
    ['invalid_api_key', KEY_REJECTED],
    ['bad APIKEY given', KEY_REJECTED],
    ['api-key missing', KEY_REJECTED],
    ['Ключ пустой', KEY_REJECTED],
    ['Нет соединения с nano-gpt: Could not connect to server', NO_CONNECTION],
    ['invalid key: network unreachable', NO_CONNECTION],
    ['Failed to fetch', NO_CONNECTION],
    ['Соединение прервано: reset', NO_CONNECTION],
    ['DNS lookup failed', NO_CONNECTION],
    ['Модель вернула пустой ответ', MODEL_SILENT],
    ['Ошибка nano-gpt (HTTP 404): Model not found', MODEL_SILENT],
    ['На балансе nano-gpt недостаточно средств (HTTP 402): no funds', CONNECT_FAILED],
    ['Сервер nano-gpt временно недоступен (HTTP 503)', CONNECT_FAILED],
    ['', CONNECT_FAILED],
  ])('classifies %j', (error, shown) => expect(classifyKeyError(error)).toBe(shown));

  const codes = ['ru', 'en', 'de'];
  it.each([
    ['de-DE', 'en', 'de'],
    ['EN', 'ru', 'en'],
    ['ar-EG', 'en', 'en'],
    ['ar-EG', '', 'ru'],
    [undefined, 'de', 'de'],
  ])('web view language %j with settings %j starts on %j', (tag, target, want) => {
    expect(initialLanguage(tag, target, codes)).toBe(want);
  });

  it('shows no name for the built-in one', () => {
    expect(initialName('Пользователь')).toBe('');
    expect(initialName('Алекс')).toBe('Алекс');
  });

  it('gives up on a request that never answers, and passes on one that does', async () => {
    vi.useFakeTimers();
    try {
      const hanging = withTimeout(new Promise(() => {}), 60_000, 'timeout');
      const caught = hanging.catch((e) => e);
      await vi.advanceTimersByTimeAsync(59_999);
      let settled = false;
      void caught.then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await caught).toBe('timeout');
      await expect(withTimeout(Promise.reject('HTTP 401'), 60_000, 'timeout')).rejects.toBe('HTTP 401');
      await expect(withTimeout(Promise.resolve('ok'), 60_000, 'timeout')).resolves.toBe('ok');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('PIN forms', () => {
  it.each([
    ['12a3456', '1234'],
    ['١٢34', '34'],
    [' 9 8-7 ', '987'],
    ['abc', ''],
  ])('an edit %j keeps %j', (edit, kept) => expect(pinDigits(edit)).toBe(kept));

  const form = (current: string, next: string, repeat: string) => ({ current, next, repeat });
  it.each<[PinMode, ReturnType<typeof form>, string | null]>([
    ['enable', form('', '123', '123'), PIN_NOT_FOUR_DIGITS],
    ['enable', form('', '1234', '1235'), PIN_MISMATCH],
    ['enable', form('', '1234', '1234'), null],
    ['change', form('', '12', '99'), PIN_NOT_FOUR_DIGITS],
    ['change', form('', '1234', '4321'), PIN_MISMATCH],
    ['change', form('12', '1234', '1234'), PIN_CURRENT_MISSING],
    ['change', form('0000', '1234', '1234'), null],
    ['disable', form('', '', ''), PIN_CURRENT_MISSING],
    ['disable', form('0000', '', ''), null],
  ])('%s %j -> %j', (mode, f, want) => expect(checkPinForm(mode, f)).toBe(want));
});
