// Texts of the character library.

export const LIBRARY_TITLE = 'Персонажи';
export const FAVORITES_FILTER = 'Избранные';
export const FAVORITES_FILTER_TITLE = 'Показать избранных';
export const SEARCH_PLACEHOLDER = 'Поиск';
export const CREATE = 'Создать';
export const QUICK_CREATE = 'Быстрое создание';
export const IMPORT = 'Импорт';

export const EMPTY_LIBRARY_TITLE = 'Импортируйте первого персонажа';
export const EMPTY_LIBRARY_TEXT =
  'Перетащите PNG-карточку в окно или нажмите «Импорт». Поддерживаются Character Card V2 и V3.';
export const CREATE_WITH_AI = 'Создать с ИИ';
export const CHOOSE_PNG = 'Выбрать PNG';
export const NO_FAVORITES_TITLE = 'Нет избранных персонажей';
export const NO_FAVORITES_TEXT = 'Отметьте персонажа звёздочкой, чтобы он появился здесь.';
export const NOTHING_FOUND_TITLE = 'Ничего не найдено';
export const NOTHING_FOUND_TEXT = 'Попробуйте другой запрос.';

export const NEW_CHARACTER = 'Новый персонаж';
export const OR = 'или';
export const IMPORT_PNG = 'Импорт PNG';
export const IMPORT_PNG_TITLE = 'Или перетащите PNG в любое место окна';

export const NSFW_BADGE = 'NSFW';
export const UNFAVORITE = 'Убрать из избранного';
export const FAVORITE = 'В избранное';

export const MENU_OPEN = 'Открыть персонажа';
export const MENU_DOWNLOAD = 'Скачать PNG';
export const MENU_DUPLICATE = 'Копировать персонажа';
export const MENU_DELETE = 'Удалить персонажа';
