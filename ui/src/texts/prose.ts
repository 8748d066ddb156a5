// Texts of the message and card text renderer.

export const IMAGE_LOAD_FAILED = 'Не удалось загрузить изображение';
