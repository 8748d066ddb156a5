// How much of a long chat is drawn: the latest messages first, earlier ones a
// step at a time as the list is scrolled towards its top. A step is measured in
// text as well as in messages, so a chat of long replies draws few of them and
// a chat of short lines draws enough to fill the view.

export const STEP_MAX_MESSAGES = 16;
export const STEP_MAX_CHARACTERS = 4000;

/**
 * The number of messages drawn after one more step, when `drawn` of the
 * latest ones are drawn now: going back from the first drawn message, messages
 * are added until they hold `maxCharacters` of text or `maxMessages` are added
 * (at least one while any is left).
 */
export function drawnAfterStep(
  messages: readonly { content: string }[],
  drawn: number,
  maxMessages = STEP_MAX_MESSAGES,
  maxCharacters = STEP_MAX_CHARACTERS,
): number {
  let next = Math.min(Math.max(0, drawn), messages.length);
  let characters = 0;
  for (let added = 0; next < messages.length && added < maxMessages && characters < maxCharacters; added++) {
    characters += messages[messages.length - 1 - next].content.length;
    next++;
  }
  return next;
}

/**
 * The number of blocks of one long text drawn after one more step, when
 * `drawn` of its first blocks are drawn now: blocks are added until they hold
 * `maxCharacters` of text (at least one while any is left).
 */
export function blocksAfterStep(blocks: readonly string[], drawn: number, maxCharacters = STEP_MAX_CHARACTERS): number {
  let next = Math.min(Math.max(0, drawn), blocks.length);
  let characters = 0;
  while (next < blocks.length && (characters === 0 || characters + blocks[next].length <= maxCharacters)) {
    characters += blocks[next].length;
    next++;
  }
  return next;
}
