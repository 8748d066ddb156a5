// Texts of the character page.

export const BACK = 'Назад';
export const CANCEL = 'Отмена';
export const SAVE = 'Сохранить';
export const AI_EDIT = 'Изменить с ИИ';
export const AI_EDIT_LABEL = 'Изменить персонажа с ИИ';
export const AI_EDIT_UNAVAILABLE = 'ИИ-правка недоступна';
export const EDIT = 'Редактировать';
export const EXPORT = 'Экспорт';
export const CONTINUE_CHAT = 'Продолжить';
export const NEW_CHAT = 'Новый чат';
export const TO_CHAT = 'В чат';
export const DUPLICATE = 'Дублировать персонажа';
export const DELETE = 'Удалить персонажа';
export const NSFW_BADGE = 'NSFW';

export const REPLACE_PHOTO = 'Заменить фото';
export const REPLACE_PHOTO_TITLE = 'Заменить картинку';
export const NICKNAME = 'Ник: ';
export const AUTHOR = 'Автор: ';
export const VERSION = 'Версия: ';
export const GREETING_FORMS = ['приветствие', 'приветствия', 'приветствий'] as const;
export const LORE_ENTRY_FORMS = ['запись', 'записи', 'записей'] as const;
export const LORE_SUFFIX = 'лорбука';
export const TRANSLATION_PREFIX = 'Перевод: ';
export const NSFW_SWITCH_TITLE = 'Разрешить NSFW-категории в чате';
export const NSFW_LABEL = 'NSFW';
export const NSFW_HINT = 'Включает в чате категории «Грязные», «Извращенные», «Доминантные»';

export const CHATS_PREFIX = 'Чаты · ';
export const UNTITLED_CHAT = 'Чат';
export const NO_MESSAGES_YET = 'Пока без сообщений';

export const CARD_LANGUAGE = 'Язык карточки';
export const SHOWN_TRANSLATION = (language: string) => `Показан перевод на ${language}. Оригинал всегда сохранён.`;
export const TRANSLATE_HINT = (language: string) =>
  `Переведите поля карточки на ${language} через nano-gpt. Текст карточки уйдёт в выбранную модель.`;
export const ORIGINAL_LABEL = 'Оригинал';
export const TRANSLATING = 'Перевод…';
export const TRANSLATE_AGAIN = 'Перевести заново';
export const TRANSLATE_TO = (language: string) => `Перевести на ${language}`;
export const TRANSLATE_GREETINGS = 'Перевести только первые сообщения';
export const TRANSLATE_GREETINGS_TITLE = 'Перевести только первое сообщение и альтернативные приветствия';
export const PREPARING = 'Подготовка…';
export const CANCEL_TRANSLATION = 'Отменить';
export const CANCEL_TRANSLATION_TITLE = 'Остановить перевод. Уже переведённые поля сохранятся.';

export const EDITING_TRANSLATION = (language: string) =>
  `Редактируется перевод на ${language}. Оригинал карточки не изменится.`;
export const EDITING_ORIGINAL = 'Редактируется оригинал карточки. Перевод можно обновить кнопкой «Перевести заново».';

export const SECTION_SCENARIO = 'Сценарий';
export const SECTION_FIRST_MESSAGE = 'Первое сообщение';
export const NO_GREETING = 'Приветствие не задано.';
export const SECTION_PERSONALITY = 'Личность';
export const SECTION_CREATOR_NOTES = 'Заметки автора';
export const SECTION_MORE = 'Дополнительно';
export const SECTION_DESCRIPTION = 'Описание';
export const SECTION_EXAMPLE = 'Пример диалога';
export const LOREBOOK_PREFIX = 'Лорбук · ';
export const LORE_ENTRY = (position: number) => `Запись ${position}`;
export const SECTION_SYSTEM_PROMPT = 'Системная инструкция';
export const SECTION_POST_HISTORY = 'Инструкция после истории';

export const NAME_REQUIRED = 'Имя не может быть пустым';
