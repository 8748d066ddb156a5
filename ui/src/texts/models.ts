// Texts of the model picker.

export const MODEL_FAVORITE_ADD = 'Добавить в избранное';
export const MODEL_FAVORITE_REMOVE = 'Убрать из избранного';
export const MODEL_LIST_EMPTY = 'Список пуст — нажмите «Обновить»';

/** The row that takes a typed id the catalogue does not hold. */
export const modelUseTyped = (id: string) => `Использовать «${id}»`;
/** The note under a list cut to fewer rows than the catalogue holds. */
export const modelShownOf = (shown: number, total: number) => `Показано ${shown} из ${total}`;
