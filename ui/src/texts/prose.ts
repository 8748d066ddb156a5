// Texts of the message and card text renderer.

export const IMAGE_LOAD_FAILED = 'Не удалось загрузить изображение';

/** The summary of a collapsible block that names none. */
export const DEFAULT_DETAILS_SUMMARY = 'Показать изображение';
