// Fixed texts of the application frame: sidebar, lock screen, notifications,
// the drop overlay and the operations App runs for the screens.

import { isolateName } from '../lib/bidi';

export const PRODUCT_NAME = 'Vennic';
export const LOADING = 'Загрузка';

// Sidebar
export const SIDEBAR_HIDE = 'Скрыть левую панель';
export const SIDEBAR_SHOW = 'Показать левую панель';
export const NAV_LABEL = 'Разделы';
export const NAV_CHARACTERS = 'Персонажи';
export const NAV_CHATS = 'Чаты';
export const RECENTS = 'Недавние';
export const THEME_LABEL = 'Тема';
export const THEME_LIGHT = 'Светлая';
export const THEME_LIGHT_TITLE = 'Светлая тема';
export const THEME_DARK = 'Тёмная';
export const THEME_DARK_TITLE = 'Тёмная тема';
export const KEY_OK = 'Провайдер подключён';
export const KEY_CHECKING = 'Проверяю nano-gpt…';
export const KEY_ERROR = 'Ключ nano-gpt не работает';
export const KEY_UNCONFIGURED = 'Настройте модель nano-gpt';
export const KEY_STORED = 'Ключ nano-gpt сохранён';
export const KEY_ADD = 'Добавить ключ nano-gpt';
export const KEY_TITLE = 'Настройки nano-gpt';
export const LOCK_ITEM = 'Заблокировать';
export const LOCK_ITEM_TITLE = 'Заблокировать приложение';
export const ABOUT_ITEM = 'О приложении';
export const SETTINGS_ITEM = 'Настройки';

// Lock screen
export const LOCKED = 'Приложение заблокировано';
export const PIN_LABEL = 'PIN из четырёх цифр';
export const PIN_CHECKING = 'Проверяю…';
export const PIN_RETRY = 'Введите PIN';
export const PIN_PROMPT = 'Введите 4 цифры';
export const PIN_RESET = 'Забыли PIN? Сбросить через систему';

// Drop overlay
export const DROP_TITLE = 'Отпустите PNG-карточку';
export const DROP_FORMATS = 'Character Card V2 или V3';

// Key status
export const KEY_NEEDS_MODEL = 'Выберите модель nano-gpt в настройках';

// Notifications of the operations
export const IMPORT_DUPLICATE = 'Повторный импорт: такие карточки уже есть';
export const TRANSLATED_CARD = 'Перевод готов';
export const TRANSLATED_GREETINGS = 'Первые сообщения переведены';
export const TRANSLATE_CANCELLED = 'Перевод отменён';
export const SAVED = 'Сохранено';
export const IMAGE_REPLACED = 'Картинка обновлена';
export const NSFW_ON = 'NSFW включён';
export const NSFW_OFF = 'NSFW выключен';
export const EXPORTED = 'Карточка экспортирована';
export const CHARACTER_DELETED = 'Персонаж удалён';
export const DUPLICATED = 'Копия персонажа создана';
export const CHAT_DELETED = 'Чат удалён';
export const CARD_CHANGED = 'Карточка изменена';
export const SETTINGS_SAVED = 'Настройки сохранены';
export const ALL_CHARACTERS_DELETED = 'Все персонажи и их чаты удалены';
export const ALL_CHATS_DELETED = 'Все чаты удалены';
export const KEY_TEST_NEEDS_MODEL = 'Выберите модель nano-gpt для проверки ключа';

// File dialogs
export const CARD_FILTER = 'Character Card PNG';
export const IMAGE_FILTER = 'Изображение';
export const EXPORT_FALLBACK_NAME = 'character';

// Confirmations
export const DELETE = 'Удалить';
export const CANCEL = 'Отмена';
export const DELETE_CHARACTER_TITLE = 'Удалить персонажа';
/** A card that could not be imported: its file's name, then why. */
export const importFailed = (fileName: string, error: string) => `${isolateName(fileName)}: ${error}`;
export const deleteCharacterQuestion = (name: string) => `Удалить «${isolateName(name)}» и все его чаты?`;
export const DELETE_CHAT_TITLE = 'Удалить чат';
export const DELETE_CHAT_QUESTION = 'Удалить этот чат?';
export const UNSAVED_TITLE = 'Несохранённые изменения';
export const UNSAVED_QUESTION = 'Есть несохранённые изменения. Выйти без сохранения?';
export const LEAVE = 'Выйти';
export const STAY = 'Остаться';
