// A name a user or a card chose, put into a sentence, may carry direction
// controls (a trailing U+202E reverses everything after it). Wrapped in a
// first-strong isolate, its controls end with it and its own direction
// cannot reorder the words around it.

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';
// Isolate controls inside the name could close the wrapper early.
const ISOLATE_CONTROLS = /[\u2066-\u2069]/g;

/** The name as it goes into a sentence: isolated from the text around it. */
export function isolateName(name: string): string {
  return FIRST_STRONG_ISOLATE + name.replace(ISOLATE_CONTROLS, '') + POP_DIRECTIONAL_ISOLATE;
}
