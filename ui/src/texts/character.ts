// Fixed texts of the character page.

export {};
