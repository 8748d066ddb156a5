// The character panel and the chats list show a text as plain text: Markdown and
// HTML marks are taken out in a fixed order, so that a link keeps its words
// but an image leaves nothing behind.

export function plainDescription(text: string): string {
  return text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/[`*_>#]/g, '')
    .replace(/\r/g, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
