// Fixed texts of the creator wizard, quick creation, AI edit and the waiting screen.

// ---- Shared ----
export const CLOSE_TOOLTIP = 'Закрыть';
export const UPLOAD_PHOTO = 'Загрузить фото';
export const UPLOAD_PHOTO_HINT = 'Любое изображение, кроп 3:4';
export const REPLACE_PHOTO = 'Заменить фото';
export const CANCEL = 'Отменить';
export const GENDER_FEMALE = 'Женщина';
export const GENDER_MALE = 'Мужчина';
export const NSFW_LABEL = 'NSFW';
export const NSFW_HINT = 'Откровенные ситуации, характеры и сцены';
export const OPENINGS_TITLE = 'Начало истории · ';
export const OPENING_MAIN = ' · основное';
export const OPENING_ALT = ' · альтернативное';
export const OPENING_START_TITLE = 'Начало';
export const ERROR_NAME_REQUIRED = 'Введите имя персонажа';
export const ERROR_FIRST_MESSAGE_REQUIRED = 'Добавьте первое сообщение персонажа';
export const CONFIRM_CLOSE = 'Закрыть';
export const CONFIRM_CONTINUE = 'Продолжить';
export const REFINE_PLACEHOLDER =
  'Например: сделай её более дерзкой, добавь татуировку на плече, начни с того, что мы встретились в баре.';
export const REFINE_BUTTON = 'Уточнить';
export const FIELD_NAME = 'Имя';
export const FIELD_AGE = 'Возраст';
export const FIELD_GENDER = 'Пол';
export const FIELD_CARD_DESCRIPTION = 'Описание в карточке';
export const FIELD_PERSONALITY = 'Характер';
export const FIELD_SCENARIO = 'Сценарий';
export const VARIANT_WORD = 'Вариант ';
export const STAGE_WORD = 'Этап ';
export const VARIANT_NOTE = 'Основное — вариант 1';
export const VARIANT_HINT =
  'Первый вариант станет первым сообщением чата. Остальные сохранятся как альтернативные приветствия.';

// ---- Waiting screen ----
export const LOADING_LABEL = 'Идёт создание карточки';
export const LOADING_CANCEL = 'Отменить';
export const LOADING_CANCELLING = 'Отменяю…';
export const LOADING_PHRASES: readonly string[] = [
  'Красиво одеваем…',
  'Укладываем волосы…',
  'Выбираем бельё…',
  'Наносим макияж…',
  'Подбираем духи…',
  'Примеряем характер…',
  'Вдыхаем жизнь…',
  'Тщательно причёсываем…',
  'Добавляем изюминку…',
  'Вставляем серёжки…',
  'Поправляем последнюю пуговицу…',
  'Настраиваем настроение…',
  'Придумываем тайну…',
  'Ищем её взгляд…',
  'Подбираем оттенок голоса…',
  'Раскладываем детали по местам…',
  'Сочиняем первые слова…',
  'Прячем секрет в улыбке…',
  'Смешиваем нежность и дерзость…',
  'Добавляем каплю смелости…',
  'Проверяем отражение…',
  'Оставляем место для интриги…',
  'Зажигаем свет…',
  'Дорисовываем детали…',
  'Подводим последний штрих…',
  'Украшаем деталями…',
  'Надеваем что-то красивое…',
  'Оживляем характер…',
  'Выбираем её настроение…',
  'Держим интригу…',
];

// ---- Quick creation ----
export const QUICK_CLOSE_LABEL = 'Закрыть быстрое создание';
export const QUICK_TITLE = 'Быстрое создание';
export const QUICK_SUBTITLE = 'Фото и пара фраз — остальное придумает ИИ';
export const QUICK_HEADING = 'Фото и описание';
export const QUICK_HEADING_TEXT =
  'Фото обязательно. Опишите персонажа своими словами — ИИ соберёт карточку, которую можно сразу поправить.';
export const QUICK_NO_PHOTO =
  'Фото обязательно. ИИ определит внешность, одежду и примерный возраст, а затем соберёт карточку.';
export const QUICK_ANALYSING = 'Анализирую фото…';
export const QUICK_ANALYSIS_ERROR_SUFFIX = ' — можно поправить внешность и одежду вручную ниже.';
export const QUICK_ANALYSIS_SECTION = 'Что ИИ увидел на фото';
export const QUICK_APPEARANCE = 'Внешность';
export const QUICK_APPEARANCE_PLACEHOLDER = 'Например: рост, волосы, глаза, телосложение…';
export const QUICK_CLOTHING = 'Одежда';
export const QUICK_CLOTHING_PLACEHOLDER = 'Например: чёрный свитер, джинсы, кожаная куртка…';
export const QUICK_ANALYSIS_AGE = 'Примерный возраст';
export const QUICK_ANALYSIS_HINT =
  'Можно поправить, если ИИ ошибся. Правки учитываются при создании, пересоздании и уточнении карточки.';
export const QUICK_PHOTO_REQUIRED = 'Фото обязательно — оно задаёт внешность.';
export const QUICK_BRIEF_LABEL = 'Описание персонажа';
export const QUICK_BRIEF_PLACEHOLDER =
  'Например: 27 лет, темноволосая, дерзкая и саркастичная, моя новая соседка. Зашла за солью, явно заинтересована, но виду не подаёт. Начать с того, что мы остались вдвоём на кухне.';
export const QUICK_BRIEF_HINT =
  'Можно указать имя, возраст, характер, отношения и с чего начать историю. Имя и возраст ИИ тоже предложит сам.';
export const QUICK_DRAFT_TITLE = 'Черновик карточки';
export const QUICK_DRAFT_NOTE = 'Можно поправить перед сохранением';
export const QUICK_REFINE_LABEL = 'Что поправить?';
export const QUICK_REFINE_HINT = 'ИИ обновит карточку и сохранит то, что не просили менять.';
export const QUICK_CREATE = 'Создать карточку';
export const QUICK_RECREATE = 'Пересоздать';
export const QUICK_SAVE = 'Сохранить';
export const QUICK_CONFIRM_CLOSE = 'Закрыть быстрое создание? Черновик не сохранится.';
export const QUICK_CONFIRM_CLOSE_TITLE = 'Закрыть быстрое создание';

// ---- Wizard ----
export const WIZARD_TITLE = 'Создать персонажа';
export const WIZARD_SUBTITLE = 'Новая история с ИИ';
export const WIZARD_RESTART_TOOLTIP = 'Начать заново';
export const WIZARD_RESTART_LABEL = 'Начать создание заново';
export const WIZARD_STEPS: readonly string[] = ['Основа', 'Связи', 'Характер', 'Сценарий'];
export const WIZARD_STEP1_TITLE = 'Основа';
export const WIZARD_STEP1_TEXT = 'Фото задаёт внешность. Имя и возраст можно поправить вручную.';
export const WIZARD_NO_PHOTO = 'Выберите фото — ИИ определит внешность, одежду и примерный возраст.';
export const WIZARD_ANALYSING = 'Анализирую внешность…';
export const WIZARD_ANALYSIS_TITLE = 'Что увидел ИИ';
export const WIZARD_ANALYSIS_EDIT = 'Редактировать';
export const WIZARD_ANALYSIS_DONE = 'Готово';
export const WIZARD_NO_APPEARANCE = 'Внешность не определена.';
export const WIZARD_NO_CLOTHING = 'Одежда не определена.';
export const WIZARD_APPEARANCE_PLACEHOLDER = 'Внешность';
export const WIZARD_CLOTHING_PLACEHOLDER = 'Одежда';
export const WIZARD_ANALYSIS_ERROR_SUFFIX = ' — можно заполнить вручную.';
export const WIZARD_NAME = 'Имя персонажа';
export const WIZARD_NAME_PLACEHOLDER = 'Например, Мира';
export const WIZARD_GENDER = 'Пол персонажа';
export const WIZARD_AGE = 'Возраст ';
export const WIZARD_AGE_HINT = '0–100. Возраст попадёт в описание персонажа.';
export const WIZARD_BRIEF = 'Каким вы видите персонажа?';
export const WIZARD_BRIEF_PLACEHOLDER =
  'Например: тихая библиотекарша, которая пишет жестокие романы. Не хочет романтики, но её тянет к игроку.';
export const WIZARD_BRIEF_HINT = 'Необязательно. Свободное описание поможет ИИ попасть в ваш замысел.';
export const WIZARD_STEP2_TITLE = 'Связи и завязка';
export const WIZARD_STEP2_TEXT = 'Кем вы друг другу и с чего начнётся история.';
export const WIZARD_RELATIONS = 'Связи';
export const WIZARD_SUGGEST = 'Предложить';
export const WIZARD_HER_LABEL = (male: boolean) => `Кто ${male ? 'он' : 'она'} для вас`;
export const WIZARD_HER_PLACEHOLDER = (male: boolean) => (male ? 'Например: начальник' : 'Например: начальница');
export const WIZARD_USER_LABEL = (male: boolean) => `Кто вы для ${male ? 'него' : 'неё'}`;
export const WIZARD_USER_PLACEHOLDER = 'Например: коллега';
export const WIZARD_MARITAL = 'Семейное положение';
export const WIZARD_MARITAL_PLACEHOLDER = (male: boolean) => (male ? 'Например: женат' : 'Например: замужем');
export const WIZARD_SITUATION = 'Ситуация';
export const WIZARD_GENERATE_4 = 'Сгенерировать 4';
export const WIZARD_MORE_4 = 'Ещё 4';
export const WIZARD_DIRECTION = 'Направление';
export const WIZARD_READY_OPTIONS = 'Готовые варианты';
export const WIZARD_SITUATION_PLACEHOLDER =
  'Коротко: почему вы здесь и чего хочет персонаж. Например: «Пришла попросить повышение, готовая на всё».';
export const WIZARD_SITUATION_HINT = 'Это завязка, а не описание внешности или действий персонажа.';
export const WIZARD_STEP3_TITLE = 'Характер';
export const WIZARD_STEP3_TEXT = 'Выберите один из четырёх вариантов и поправьте детали.';
export const WIZARD_NO_VARIANTS = 'Сгенерируйте четыре характера на основе фото, связей и ситуации.';
export const WIZARD_SELECTED = 'Выбран';
export const WIZARD_EXPAND = 'Развернуть';
export const WIZARD_VARIANT_DETAILS = 'Детали выбранного характера';
export const WIZARD_VARIANT_FIELDS: ReadonlyArray<[key: string, label: string, rows: number]> = [
  ['personality', 'Характер и личность', 2],
  ['behavior', 'Поведение и привычки', 2],
  ['style', 'Стиль и внешность', 2],
  ['work', 'Работа и занятие', 2],
  ['legend', 'Легенда', 3],
  ['intimate', 'Сексуальные предпочтения', 3],
];
export const WIZARD_VARIANT_TITLE = 'Название';
export const WIZARD_STEP4_TITLE = 'Сценарий и начало истории';
export const WIZARD_STEP4_TEXT = 'Последний шаг: соберите сцену и проверьте, как персонаж начинает разговор.';
export const WIZARD_FINAL_RUNNING = 'Собираю карточку и четыре первых сообщения…';
export const WIZARD_FINAL_READY = 'Всё готово. Сгенерируйте карточку и четыре момента начала истории.';
export const WIZARD_GENERATE_OPENINGS = 'Сгенерировать 4 начала';
export const WIZARD_OPENINGS_TITLE = 'Начало истории · 4 момента';
export const WIZARD_STAGE_NOTE = 'Основное — этап 1';
export const WIZARD_STAGE_HINT =
  'Этап 1 станет первым сообщением чата. Остальные сохранятся как альтернативные приветствия — их можно будет выбрать при создании чата.';
export const WIZARD_DESCRIPTION = 'Описание персонажа';
export const WIZARD_SCENARIO = 'Сценарий';
export const WIZARD_CARD_PERSONALITY = 'Характер в карточке';
export const WIZARD_REGENERATE = 'Перегенерировать';
export const WIZARD_BACK = 'Назад';
export const WIZARD_NEXT = 'Далее';
export const WIZARD_SAVE = 'Сохранить персонажа';
export const WIZARD_GENERATE = 'Сгенерировать';
export const WIZARD_CONFIRM_RESTART = 'Начать создание заново? Текущий черновик будет удалён.';
export const WIZARD_CONFIRM_RESTART_TITLE = 'Начать заново';
export const WIZARD_CONFIRM_RESTART_OK = 'Начать заново';
export const WIZARD_CONFIRM_RESTART_CANCEL = 'Отмена';
export const WIZARD_CONFIRM_CLOSE =
  'Закрыть создание персонажа? Черновик сохранится, и вы сможете продолжить позже.';
export const WIZARD_CONFIRM_CLOSE_TITLE = 'Закрыть создание';
export const STORY_DIRECTIONS: ReadonlyArray<[key: string, label: string]> = [
  ['any', 'Любое'],
  ['normal', 'Обычное'],
  ['romance', 'Романтика'],
  ['passion', 'Страсть'],
  ['explicit', 'Откровенно'],
  ['kinky', 'Извращённо'],
];
export const CHARACTER_DIRECTIONS: ReadonlyArray<[key: string, label: string]> = [
  ['any', 'Любое'],
  ['shy', 'Скромная'],
  ['confident', 'Уверенная'],
  ['bold', 'Дерзкая'],
  ['free', 'Раскованная'],
];

// ---- AI edit ----
export const AIEDIT_CLOSE_LABEL = 'Закрыть изменение персонажа';
export const AIEDIT_TITLE = 'Изменить с ИИ';
export const AIEDIT_SUBTITLE = 'Правка существующей карточки';
export const AIEDIT_HEADING = 'Правка карточки';
export const AIEDIT_HEADING_TEXT =
  'Опишите, что изменить. ИИ обновит поля карточки, а вы сможете проверить и поправить результат перед сохранением.';
export const AIEDIT_NOTE = 'Изменяется оригинал карточки. Переводы затронутых полей будут сброшены.';
export const AIEDIT_LOADING = 'Загружаю карточку…';
export const AIEDIT_REFINE_LABEL = 'Что изменить?';
export const AIEDIT_REFINE_HINT =
  'ИИ сохранит то, что не просили менять. Карточка обновится только после нажатия «Сохранить изменения».';
export const AIEDIT_CARD_TITLE = 'Карточка';
export const AIEDIT_CARD_NOTE = 'Можно поправить вручную';
export const AIEDIT_NO_HEADER = 'Возраст и пол в этой карточке не заданы отдельно — ИИ их не изменит.';
export const AIEDIT_CANCEL = 'Отмена';
export const AIEDIT_SAVE = 'Сохранить изменения';
export const AIEDIT_CONFIRM_CLOSE = 'Закрыть редактирование? Изменения не сохранятся.';
export const AIEDIT_CONFIRM_CLOSE_TITLE = 'Закрыть изменение персонажа';
