// Key captions shown beside menu items and in hints. Linux keyboards: the
// modifier is Ctrl (the shortcuts also accept the Super/Meta key).

export const KEY_LOCK = 'Ctrl+Shift+L';
export const KEY_SETTINGS = 'Ctrl+,';
export const KEY_SEND = 'Ctrl+Enter';
export const KEY_CHARACTERS = 'Ctrl+1';
export const KEY_CHATS = 'Ctrl+2';
