// Fixed texts of the About dialog, the update banner and the update dialog.

export {};
