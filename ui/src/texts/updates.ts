// Fixed texts of the About dialog, the update banner and the update dialog.
// Platform facts name the Linux desktop the app runs on: its data folder,
// the Secret Service keyring and Ctrl key captions.

import { KEY_CHARACTERS, KEY_CHATS, KEY_SEND, KEY_SETTINGS } from './keys';

// About dialog
export const ABOUT_LABEL = 'О приложении';
export const ABOUT_TITLE = 'Vennic';
export const VERSION_PREFIX = 'версия ';
export const CLOSE = 'Закрыть';
export const TAB_ABOUT = 'О приложении';
export const TAB_PRIVACY = 'Приватность';
export const OPEN_HISTORY = 'История обновлений';
export const CHECK_UPDATES = 'Проверить обновления';

export const DATA_PATH = '~/.local/share/com.vennic.desktop';
export const MODEL_SERVICE_URL = 'https://nano-gpt.com';

export const ABOUT_LEAD =
  'Локальный клиент для чатов с ИИ-персонажами из PNG-карточек Character Card V2/V3. Библиотека, лорбуки, перевод карточек и чаты — на вашем компьютере.';
export const HOW_LABEL = 'Как это работает';
export const HOW_TEXT =
  'Карточки и история хранятся в локальной SQLite. Переводы и ответы идут через nano-gpt напрямую с вашего компьютера; ключ лежит в системной связке ключей (Secret Service). Своего сервера для чатов нет: сайт используется только для проверки обновлений и анонимной статистики.';
export const TILE_PLATFORM = 'Платформа';
export const TILE_TECH = 'Технологии';
export const TECH_VALUE = 'GTK · WebKitGTK · React · C++';
export const TILE_DATA = 'Данные';
export const TILE_KEY = 'Ключ API';
export const KEY_STORE_VALUE = 'Secret Service';
export const KEYS_LABEL = 'Горячие клавиши';
export const HOTKEYS: ReadonlyArray<readonly [string, string]> = [
  [KEY_SETTINGS, 'настройки'],
  [KEY_CHARACTERS, 'персонажи'],
  [KEY_CHATS, 'чаты'],
  [KEY_SEND, 'сохранить в редакторе'],
  ['Esc', 'отмена'],
];
export const THANKS_LABEL = 'Благодарности';
export const THANKS_SPEC = 'Character Card V2/V3 — открытая спецификация сообщества.';
export const THANKS_MODELS_PREFIX = 'Модели и API — ';
export const THANKS_AUTHORS = 'Приложение не связано с авторами карточек.';
export const FOOTER_LINE = 'nano-gpt.com · Vennic';

export const PRIVACY_LEAD =
  'Коротко: личные данные остаются на этом компьютере. В nano-gpt уходит только то, что нужно для перевода и ответа.';
export const LOCAL_LABEL = 'Хранится только локально';
export const LOCAL_TEXT =
  'Карточки, аватарки, лорбуки, чаты, сообщения и настройки лежат в SQLite и файлах на вашем компьютере. Своего сервера для чатов и облачной синхронизации у приложения нет — сайт используется только для обновлений и анонимной статистики.';
export const SENT_LABEL = 'Что уходит в nano-gpt';
export const SENT_TEXT =
  'При переводе — текст полей карточки. При ответе — системный промпт и история текущего чата. При быстрых ответах — персонаж и последние сообщения. В конструкторе персонажей — фотография и ваше описание, а при ИИ-редактировании — вся карточка. Всё это необходимо для генерации; база данных целиком никуда не отправляется.';
export const KEY_LABEL = 'Где ключ';
export const KEY_TEXT =
  'Ключ nano-gpt хранится в системной связке ключей (Secret Service). Он не попадает в SQLite, файлы приложения или логи.';
export const STATS_LABEL = 'Анонимная статистика и обновления';
export const STATS_TEXT =
  'Не отправляет тексты чатов, карточки, промпты и ключ. Для счётчика пользователей раз в сутки уходит только случайный ID установки, версия приложения, название и версия дистрибутива Linux и архитектура. Статистику можно отключить в настройках. Данные между устройствами не синхронизируются.';
export const DELETE_LABEL = 'Как удалить данные';
export const DELETE_TEXT =
  'Удалите персонажей и чаты в приложении или папку данных целиком. Ключ удаляется в менеджере паролей вашего рабочего стола («Пароли и ключи» / Seahorse, KWalletManager или KeePassXC).';

// Update banner
export const BANNER_PREFIX = 'Доступна версия ';
export const BANNER_NO_NOTES = 'Вышло обновление Vennic.';
export const WHATS_NEW = 'Что нового';
export const DOWNLOAD = 'Скачать';
export const LATER = 'Позже';

// Update dialog
export const HISTORY_TITLE = 'История обновлений';
export const HISTORY_SUBTITLE = 'Все выпущенные версии Vennic';
export const UPDATE_TITLE = 'Доступно обновление';
export const INSTALLED_PREFIX = 'Установлена ';
export const NEW_INFIX = ' · новая ';
export const YOUR_VERSION = 'Ваша версия: ';
export const NEW_VERSION = 'Новая версия: ';
export const REQUIRED_TEXT = 'Это обновление обязательно. Продолжить работу можно после установки.';
export const VERSION_HEADING_PREFIX = 'Версия ';
export const EMPTY_CHANGES = 'Список изменений пока пуст.';
export const MANUAL_INSTALL_HINT =
  'Обновление устанавливается вручную: скачайте новую версию и установите её вместо текущей.';
export const DOWNLOAD_VERSION_PREFIX = 'Скачать ';

// Notifications of the update operations
export const UP_TO_DATE = 'У вас последняя версия Vennic';
