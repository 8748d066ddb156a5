// Fixed texts of the settings dialog and its security tab.

export const SETTINGS_TITLE = 'Настройки';
export const SETTINGS_SUBTITLE = 'nano-gpt и базовые предпочтения';
export const CLOSE = 'Закрыть';
export const CANCEL = 'Отмена';
export const SAVE = 'Сохранить';

export const TAB_BASIC = 'Основные';
export const TAB_ADVANCED = 'Детальные настройки';
export const TAB_PROMPT = 'Промпт';
export const TAB_SECURITY = 'Безопасность';
export const TAB_DATA = 'Данные';

// Basic tab.
export const KEY_SECTION = ' nano-gpt';
export const TEST_KEY = 'Проверить ключ';
export const API_KEY_LABEL = 'API-ключ';
export const KEY_PLACEHOLDER_STORED = 'Ключ сохранён в связке ключей';
export const KEY_PLACEHOLDER_EMPTY = 'Вставьте ключ nano-gpt';
export const HIDE = 'Скрыть';
export const SHOW = 'Показать';
export const KEY_HINT = 'Ключ не попадает в базу и логи; запросы идут напрямую на';
export const UNENCRYPTED_WARNING =
  'Внимание: адрес без https — ключ и переписка пойдут по сети незашифрованными.';
export const MODEL_SECTION = 'Модель';
export const CUSTOM_MODEL_NOTE = 'Выбрана своя модель. Изменить её можно в «Детальных настройках».';
export const MODEL_HINT = 'Одна модель используется и для чата, и для перевода карточек.';
export const PROFILE_SECTION = 'Язык и профиль';
export const CARD_LANGUAGE = 'Язык карточек';
export const CARD_LANGUAGE_HINT = 'На этот язык переводятся карточки.';
export const USER_NAME = 'Ваше имя в ролеплее';
export const USER_NAME_PLACEHOLDER = 'Пользователь';
export const USER_NAME_HINT = 'Подставляется вместо ';
export const USER_MACRO = '{{user}}';
export const CHAR_MACRO = '{{char}}';
export const USER_AGE = 'Возраст';
export const USER_DESCRIPTION = 'Описание';
export const OPTIONAL = 'Необязательно';
export const PRIVACY_SECTION = 'Приватность';
export const TELEMETRY = 'Анонимная статистика';
export const TELEMETRY_HINT =
  'Раз в сутки отправляем случайный ID установки, версию, ОС и архитектуру. Без чатов, карточек и ключа. Можно отключить.';

// Advanced tab.
export const MODELS_SECTION = 'Модели';
export const REFRESH = 'Обновить';
export const TRANSLATION_MODEL = 'Модель для перевода';
export const TRANSLATION_MODEL_PLACEHOLDER = 'Например, быстрая модель с хорошим русским';
export const catalogueHint = (count: number) => `В списке ${count} моделей.`;
export const EMPTY_CATALOGUE_HINT = 'Нажмите «Обновить», чтобы загрузить каталог.';
export const CHAT_MODEL = 'Модель для чата';
export const CHAT_MODEL_PLACEHOLDER = 'Модель, которая хорошо держит роль';
export const CHAT_MODEL_HINT = 'Переопределяет выбранный пресет только для модели чата.';
export const GENERATION_SECTION = 'Генерация';
export const TEMPERATURE = 'Температура ';
export const TEMPERATURE_HINT = 'Ниже — стабильнее, выше — креативнее и рискованнее.';
export const REPLY_LENGTH = 'Длина ответа по умолчанию';
export const REPLY_LENGTH_HINT =
  'Для новых чатов. В конкретном чате длину можно переопределить кнопкой «Длина» в композере.';
export const CONNECTION_SECTION = 'Подключение';
export const API_ADDRESS = 'Адрес API';
export const API_ADDRESS_HINT = 'Обычно менять не нужно.';

export const REPLY_LENGTHS: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'short', label: 'Коротко' },
  { id: 'medium', label: 'Обычно' },
  { id: 'long', label: 'Длинно' },
  { id: 'unlimited', label: 'Без ограничений' },
];

// Prompt tab.
export const PROMPT_SECTION = 'Системный промпт';
export const RESTORE_DEFAULTS = 'Вернуть по умолчанию';
/** The prompt tab's hint, in the parts around the two macros it names. */
export const PROMPT_HINT_PARTS = [
  'Эти блоки добавляются к карточке персонажа в каждом чате. Пустое поле — блок не добавляется. По умолчанию заполнен только стиль. Доступны подстановки ',
  ' и ',
  '.',
] as const;
export const PROMPT_RULES = 'Правила ролеплея';
export const PROMPT_RULES_PLACEHOLDER = 'Оставьте пустым, если дополнительные правила не нужны.';
export const PROMPT_VOICE = 'Голос персонажа';
export const PROMPT_VOICE_PLACEHOLDER = 'Оставьте пустым, чтобы не задавать голос отдельно.';
export const PROMPT_STYLE = 'Стиль и форматирование';
export const RESET_PREFIX = 'Сбросить: ';
export const RESET_RULES = 'Правила';
export const RESET_VOICE = 'Голос';
export const RESET_STYLE = 'Стиль';

// Data tab.
export const DATA_SECTION = 'Удаление данных';
export const DATA_HINT = 'Действия ниже необратимы. Подтверждение запрашивается отдельно.';
export const DELETE_TITLE = 'Удаление данных';
export const DELETE_CONFIRM = 'Удалить';
export const DELETE_CHARACTERS_ROW = 'Персонажи';
export const DELETE_CHARACTERS_TEXT = 'Удалить всех персонажей, их чаты, сообщения и аватарки.';
export const DELETE_CHARACTERS = 'Удалить персонажей';
export const DELETE_CHARACTERS_QUESTION = 'Удалить всех персонажей и все их чаты? Это действие нельзя отменить.';
export const DELETE_CHATS_ROW = 'Чаты';
export const DELETE_CHATS_TEXT = 'Удалить все чаты и сообщения. Персонажи останутся.';
export const DELETE_CHATS = 'Удалить чаты';
export const DELETE_CHATS_QUESTION = 'Удалить все чаты и сообщения? Это действие нельзя отменить.';
export const DELETE_SETTINGS_ROW = 'Настройки и ключ';
export const DELETE_SETTINGS_TEXT =
  'Удалить все настройки и ключ nano-gpt. Приложение вернётся к первому запуску.';
export const DELETE_SETTINGS = 'Удалить настройки и ключ';
export const DELETE_SETTINGS_QUESTION =
  'Удалить все настройки и ключ nano-gpt? Приложение вернётся к первому запуску.';

// Failures found before anything is sent.
export const SAVE_WITHOUT_KEY = 'Вставьте ключ nano-gpt — без него не работают перевод и чат.';

// Security tab.
export const LOCK_SECTION = 'Блокировка приложения';
export const PIN_ROW = 'PIN из 4 цифр';
export const PIN_ROW_HINT =
  'Приложение спрашивает PIN при запуске и после блокировки. PIN по умолчанию отключён; изменения PIN применяются сразу.';
export const CHANGE_PIN = 'Изменить PIN';
export const DISABLE_PIN = 'Отключить PIN';
export const ENABLE_PIN = 'Включить PIN';
export const LOCK_NOW = 'Заблокировать сейчас';
export const CURRENT_PIN = 'Текущий PIN';
export const NEW_PIN = 'Новый PIN';
export const REPEAT_PIN = 'Повторите PIN';
export const AUTO_LOCK_SECTION = 'Автоблокировка';
export const AUTO_LOCK = 'Блокировать после бездействия';
export const AUTO_LOCK_HINT_ON = 'Таймаут применяется после нажатия «Сохранить».';
export const AUTO_LOCK_HINT_OFF = 'Сначала включите PIN — без него блокировка не нужна.';
export const HOW_SECTION = 'Как это работает';
export const HOW_HINT =
  'PIN защищает экран приложения от случайного взгляда. База данных, аватарки и файлы на диске не шифруются: это не замена шифрованию диска или паролю учётной записи Linux. Если PIN забыт, его можно сбросить на экране блокировки через системную авторизацию — понадобится пароль учётной записи в окне подтверждения рабочего стола.';
export const PIN_NOT_FOUR_DIGITS = 'PIN должен состоять из 4 цифр';
export const PIN_MISMATCH = 'PIN-коды не совпадают';
export const PIN_CURRENT_MISSING = 'Введите текущий PIN';
export const PIN_ENABLED = 'PIN включён. При следующем запуске приложение попросит его ввести.';
export const PIN_CHANGED = 'PIN изменён.';
export const PIN_DISABLED = 'PIN отключён.';

export const AUTO_LOCK_CHOICES: ReadonlyArray<{ minutes: number; label: string }> = [
  { minutes: 1, label: 'Через 1 минуту' },
  { minutes: 5, label: 'Через 5 минут' },
  { minutes: 15, label: 'Через 15 минут' },
  { minutes: 30, label: 'Через 30 минут' },
  { minutes: 0, label: 'Никогда' },
];

/** Card languages in display order, each named in its own language. */
export const CARD_LANGUAGES: ReadonlyArray<{ code: string; name: string }> = [
  { code: 'ru', name: 'Русский' },
  { code: 'en', name: 'English' },
  { code: 'uk', name: 'Українська' },
  { code: 'es', name: 'Español' },
  { code: 'de', name: 'Deutsch' },
  { code: 'fr', name: 'Français' },
  { code: 'it', name: 'Italiano' },
  { code: 'pt', name: 'Português' },
  { code: 'pl', name: 'Polski' },
  { code: 'tr', name: 'Türkçe' },
  { code: 'ja', name: '日本語' },
  { code: 'ko', name: '한국어' },
  { code: 'zh', name: '中文' },
  { code: 'ar', name: 'العربية' },
  { code: 'hi', name: 'हिन्दी' },
];

/** The auto-lock select's entry for a stored value that is none of the choices. */
export const otherAutoLock = (minutes: number) => `Через ${minutes} мин`;
