// Texts of the chats screen: the list, the open chat, its tools, the character
// panel and the chat settings dialog.

import { isolateName } from '../lib/bidi';
import { ruPlural } from '../lib/plural';
import { KEY_SEND } from './keys';

// The list.
export const CHATS_TITLE = 'Чаты';
export const CHATS_NEW = 'Новый чат из персонажа';
export const CHATS_SEARCH = 'Поиск';
export const CHATS_EMPTY = 'Пока нет чатов.';
export const CHATS_PICK_CHARACTER = 'Выбрать персонажа';
export const CHATS_NO_MATCH = 'Ничего не найдено.';
export const GROUP_LABELS = {
  pinned: 'Закреплённые',
  today: 'Сегодня',
  yesterday: 'Вчера',
  earlier: 'Ранее',
} as const;
export const MENU_RENAME = 'Переименовать';
export const MENU_PIN = 'Закрепить';
export const MENU_UNPIN = 'Открепить';
export const MENU_DELETE = 'Удалить';

// The pane.
export const PANE_BACK = 'К списку чатов';
export const PANE_SHOW_CHARACTER = 'Показать персонажа';
export const PANE_HIDE_CHARACTER = 'Скрыть персонажа';
export const PANE_SHOW_PANEL_LABEL = 'Показать панель персонажа';
export const PANE_HIDE_PANEL_LABEL = 'Скрыть панель персонажа';
export const BADGE_NSFW = 'NSFW';
export const TO_LATEST = 'К последнему сообщению';
export const MSG_EDIT = 'Редактировать';
export const MSG_REGENERATE_ARMED = 'Нажмите ещё раз, чтобы перегенерировать';
export const MSG_REGENERATE_USER = 'Перегенерировать ответ';
export const MSG_REGENERATE_ASSISTANT = 'Перегенерировать с этого места';
export const MSG_DELETE_ARMED = 'Нажмите ещё раз, чтобы удалить';
export const MSG_DELETE = 'Удалить';
export const TYPING = 'печатает…';
export const STOP = 'Остановить';
export const SEND = 'Отправить';
export const EDIT_HINT = `${KEY_SEND} сохранить · Esc отмена`;
export const EDIT_CANCEL = 'Отмена';
export const EDIT_SAVE = 'Сохранить';
export const EMPTY_MESSAGE = 'Сообщение не может быть пустым';
export const composerPlaceholder = (name: string) => `Написать ${isolateName(name)}…`;
export const COMPOSER_HINT = 'Enter — отправить · Shift+Enter — новая строка';
export const SETUP_TITLE = 'Чат не настроен';
export const SETUP_TEXT = 'Добавьте ключ nano-gpt и выберите модель для чата.';
export const SETUP_BUTTON = 'Настройки';
export const RETRY = 'Повторить';
export const HIDE_ERROR = 'Скрыть';
export const CONTINUE = 'Продолжить';
export const CONTINUE_TITLE = 'Попросить персонажа продолжить';

// Greeting switcher.
export const GREETING_PREV = 'Предыдущее приветствие';
export const GREETING_NEXT = 'Следующее приветствие';
export const greetingOf = (n: number, count: number) => `Приветствие ${n} из ${count}`;
export const greetingItem = (n: number) => `Приветствие ${n}`;

// Reply length.
export const LENGTH_PREFIX = 'Длина:';
export const REPLY_LENGTHS = [
  { id: 'short', label: 'Коротко', hint: '40–80 слов' },
  { id: 'medium', label: 'Обычно', hint: '100–160 слов' },
  { id: 'long', label: 'Длинно', hint: '200–300 слов' },
  { id: 'unlimited', label: 'Без ограничений', hint: 'Без цели по словам' },
] as const;
export const CHECK_MARK = '✓';

// Suggestions.
export const SUGGEST = 'Подсказать';
export const SUGGEST_CATEGORIES = [
  { id: 'normal', label: 'Обычный ответ', hint: 'как в обычной жизни', nsfw: false },
  { id: 'romantic', label: 'Романтика', hint: 'нежность, тепло и любовь', nsfw: false },
  { id: 'seductive', label: 'Флирт', hint: 'соблазн, игра и шаловливость', nsfw: false },
  { id: 'blackmail', label: 'Шантаж', hint: 'давление, манипуляция, тайна', nsfw: false },
  { id: 'question', label: 'Вопросы', hint: 'спросить персонажа напрямую', nsfw: false },
  { id: 'dirty', label: 'Страстный', hint: 'откровенно, страстно, эротично', nsfw: true },
  { id: 'kinky', label: 'Извращённый', hint: 'грязно, жёстко, с фетишами', nsfw: true },
  { id: 'dominant', label: 'Доминантный', hint: 'властно, уверенно, с контролем', nsfw: true },
  { id: 'improve', label: 'Улучшить сообщение', hint: 'ваш черновик', nsfw: false },
] as const;
export const SUGGEST_NSFW_GROUP = 'Варианты 18+';
export const SUGGEST_NSFW_HEAD = '18+ · NSFW';
export const SUGGEST_NSFW_BADGE = '18+';
export const SUGGEST_IMPROVE_HEAD = 'Улучшение сообщения';
export const SUGGEST_LOADING = 'Генерирую варианты…';
export const SUGGEST_NONE = 'Нет вариантов — попробуйте ещё раз.';
export const CLOSE = 'Закрыть';
/** " · 3 варианта": the number of variants that came back, in agreement. */
export const variantCount = (n: number) => ` · ${n} ${ruPlural(n, 'вариант', 'варианта', 'вариантов')}`;

// Backdrop.
export const BACKDROP_HIDE = 'Скрыть фон персонажа';
export const BACKDROP_SHOW = 'Показать фон персонажа';
export const BACKDROP_OPACITY = 'Прозрачность ';
export const BACKDROP_BLUR = 'Размытие ';
export const BACKDROP_FADE = 'Растворять к низу';

// Chat settings control and reset.
export const CHAT_SETTINGS = 'Настройки чата';
export const CHAT_SETTINGS_CURRENT = 'Настройки текущего чата';
export const CHAT_RESTART = 'Начать чат заново';
export const CHAT_DELETE = 'Удалить чат';
export const RESTART_QUESTION = 'Начать чат заново? Все сообщения, кроме первого, будут удалены.';
export const RESTART_CONFIRM = 'Начать заново';
export const RESTART_CANCEL = 'Отмена';

// Character panel.
export const PANEL_TITLE = 'О персонаже';
export const panelLabel = (name: string) => `О персонаже ${isolateName(name)}`;
export const PANEL_OPEN_PROFILE = 'Открыть профиль';
export const PANEL_LOADING = 'Загружаю описание';
export const PANEL_NO_DESCRIPTION = 'Описание не задано.';
export const PANEL_FAILED = 'Не удалось загрузить описание.';

// Chat settings dialog.
export const DLG_TITLE = 'Настройки чата';
export const DLG_SUBTITLE = 'Переопределяют глобальные настройки только для этого чата';
export const DLG_TABS = [
  { id: 'chat', label: 'Чат' },
  { id: 'profile', label: 'Профиль' },
  { id: 'model', label: 'Модель' },
] as const;
export const DLG_AUTHOR_NOTE = 'Примечание автора';
export const DLG_AUTHOR_NOTE_FIELD = 'Дополнительные указания для ИИ';
export const DLG_AUTHOR_NOTE_PLACEHOLDER =
  'Например: Персонаж заикается и всё время спотыкается. История становится мрачнее к ночи.';
export const DLG_AUTHOR_NOTE_HINT = 'Добавляется в системный промпт и влияет на все ответы в этом чате.';
export const DLG_REPLY_LENGTH = 'Длина ответа';
export const DLG_TOKENS_HINT = 'Лимит токенов подбирается автоматически с запасом.';
export const DLG_PROFILE = 'Профиль в этом чате';
export const DLG_PROFILE_HINT = 'Пусто — используется общий профиль из настроек.';
export const DLG_USER_NAME = 'Имя для ';
export const DLG_USER_PLACEHOLDER = '{{user}}';
export const DLG_AGE = 'Возраст';
export const DLG_DESCRIPTION = 'Описание игрока';
export const DLG_AS_PROFILE = 'Как в профиле';
export const asProfile = (value: string) => (value ? `Как в профиле: ${value}` : DLG_AS_PROFILE);
export const DLG_MODEL_SECTION = 'Модель и лимит ответа';
export const DLG_MODEL = 'Модель';
export const DLG_AS_SETTINGS = 'Как в настройках';
export const DLG_MODELS_LOADING = 'Загружаю список моделей…';
export const DLG_MODEL_HINT = 'Пусто — используется модель из общих настроек.';
export const DLG_RESET = 'Сбросить';
export const DLG_CANCEL = 'Отмена';
export const DLG_SAVE = 'Сохранить';
