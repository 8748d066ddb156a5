// Texts of the model picker.

import { isolateName } from '../lib/bidi';

export const MODEL_FAVORITE_ADD = 'Добавить в избранное';
export const MODEL_FAVORITE_REMOVE = 'Убрать из избранного';
export const MODEL_LIST_EMPTY = 'Список пуст — нажмите «Обновить»';

/** The row that takes a typed id the catalogue does not hold. */
export const modelUseTyped = (id: string) => `Использовать «${isolateName(id)}»`;
/** The note under a list cut to fewer rows than the catalogue holds. */
export const modelShownOf = (shown: number, total: number) => `Показано ${shown} из ${total}`;

// The model presets of the settings and onboarding.
export const PRESET_DEFAULT_BADGE = 'По умолчанию';
export const PRESET_FAST_TITLE = 'Быстрая и лёгкая';
export const PRESET_FAST_DESCRIPTION = 'Мгновенные ответы и небольшой расход. Хорошо подходит для повседневных чатов.';
export const PRESET_WARM_TITLE = 'Тёплая и эмоциональная';
export const PRESET_WARM_DESCRIPTION = 'Более живые эмоции, мягкий и естественный стиль общения.';
export const PRESET_DEEP_TITLE = 'Мощная и глубокая';
export const PRESET_DEEP_DESCRIPTION = 'Самые подробные ответы и сложные сцены. Расход выше.';
