// Texts of the photo crop dialog.

export const CROP_DIALOG_LABEL = 'Обрезка фото';
export const CROP_TITLE = 'Кадрирование';
export const CROP_HINT = 'Перетащите фото и выберите кадр 3:4';
export const CROP_CLOSE = 'Закрыть';
export const CROP_ZOOM = 'Масштаб';
export const CROP_CANCEL = 'Отмена';
export const CROP_APPLY = 'Применить';
export const CROP_OPEN_FAILED = 'Не удалось открыть изображение';
export const CROP_RENDER_FAILED = 'Не удалось подготовить фото';
