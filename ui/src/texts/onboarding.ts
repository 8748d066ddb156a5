// Fixed texts of the first-run onboarding.

export const PRODUCT_NAME = 'Vennic';
export const STEP_NAMES = ['Ключ', 'Профиль', 'Персонаж'] as const;
export const stepOf = (step: number) => `Шаг ${step} из 3`;

// Step 1: the key.
export const KEY_TITLE = 'Истории, в которых вы — главный герой';
export const KEY_LEAD =
  'Импортируйте персонажа, выберите сцену и начните разговор. Для ответов нужен ключ nano-gpt.';
export const KEY_BLOCK_TITLE = 'Ключ nano-gpt';
export const KEY_BLOCK_TEXT = 'Для чата и перевода карточек';
export const HOW_TO_GET_KEY = 'Как получить ключ?';
export const KEY_PLACEHOLDER = 'Вставьте ключ';
export const HIDE_KEY = 'Скрыть ключ';
export const SHOW_KEY = 'Показать ключ';
export const PASTE = 'Вставить';
export const KEY_HINT = 'Вставьте ключ из личного кабинета nano-gpt. Проверка занимает несколько секунд.';
export const KEY_TRUST =
  'Ключ хранится в системной связке ключей (Secret Service). Мы не отправляем его на свои серверы.';
export const CONNECT = 'Подключить ключ';
export const CONNECTING = 'Проверяю ключ…';

export const KEY_MISSING = 'Вставьте ключ nano-gpt, чтобы продолжить.';
export const CLIPBOARD_EMPTY = 'Буфер обмена пуст. Скопируйте ключ и попробуйте снова.';
export const CLIPBOARD_FAILED = 'Не удалось вставить из буфера. Скопируйте ключ и вставьте через Ctrl+V.';
export const KEY_TEST_FAILED = 'Не удалось проверить ключ';
/** The failure a key test that never answers counts as (it reads as no connection). */
export const KEY_TEST_TIMED_OUT = 'Нет соединения с nano-gpt: timeout';

// What the classifier turns a failure of step 1 into.
export const KEY_REJECTED = 'Ключ не подошёл. Проверьте, что скопировали его полностью.';
export const NO_CONNECTION = 'Нет соединения с nano-gpt. Проверьте интернет и попробуйте ещё раз.';
export const MODEL_SILENT = 'Ключ принят, но модель не отвечает. Попробуйте другую модель в настройках.';
export const CONNECT_FAILED = 'Не удалось подключить ключ. Проверьте ключ и попробуйте ещё раз.';

// Step 2: the profile.
export const PROFILE_TITLE = 'Как к вам обращаться?';
/** The profile step's line, around the macro it names. */
export const PROFILE_LEAD_BEFORE = 'Имя будет подставляться в чат вместо ';
export const USER_MACRO = '{{user}}';
export const PROFILE_LEAD_AFTER = '. Всё можно изменить позже в настройках.';
export const YOUR_NAME = 'Ваше имя';
export const NAME_PLACEHOLDER = 'Например, Алекс';
export const CARD_LANGUAGE = 'Язык карточек';
export const MORE = 'Дополнительно ';
export const MORE_MUTED = 'возраст и описание';
export const AGE = 'Возраст (необязательно)';
export const AGE_PLACEHOLDER = 'Например, 28';
export const DESCRIPTION = 'Описание (необязательно)';
export const DESCRIPTION_PLACEHOLDER = 'Пара слов о вас';
export const BACK = 'Назад';
export const LATER = 'Заполню позже';
export const NEXT = 'Дальше';
export const NAME_MISSING = 'Введите имя — так персонажи будут к вам обращаться.';
export const DEFAULT_USER_NAME = 'Пользователь';

// Step 3: the first character.
export const CHARACTER_TITLE = 'Добавьте первого персонажа';
export const CHARACTER_LEAD =
  'PNG-карточка Character Card V2/V3. Можно пропустить и импортировать позже из библиотеки.';
export const DEMO_TITLE = 'Не знаете, с чего начать?';
export const DEMO_TEXT = 'Посмотрите готового демо-персонажа и сразу перейдите в чат.';
export const DEMO = 'Посмотреть демо';
export const DROP_TITLE = 'Перетащите PNG в окно';
export const DROP_TEXT = 'Character Card V2/V3 — карточка с персонажем, аватаром и первым сообщением.';
export const CHOOSE_PNG = 'Выбрать PNG';
export const SKIP = 'Пропустить пока';
export const IMPORT_FAILED = 'Не удалось импортировать карточку';
export const CARD_FILTER = 'Character Card PNG';
