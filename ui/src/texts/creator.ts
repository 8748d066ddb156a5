// Fixed texts of the creator wizard, quick creation, AI edit and the waiting screen.

export {};
