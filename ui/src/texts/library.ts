// Fixed texts of the character library and the crop dialog.

export {};
