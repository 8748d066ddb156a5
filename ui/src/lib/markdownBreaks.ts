// A single line break inside a paragraph breaks the drawn line, as chat texts
// are written. Done in the Markdown tree (a soft break becomes a hard one) and
// not with `white-space: pre-line`, which would also draw the line breaks the
// renderer puts between the blocks of a list item or a quote as empty lines.

import type { Break, Parent, Root, RootContent, Text } from 'mdast';

function splitBreaks(text: Text): RootContent[] {
  const parts = text.value.split(/\r?\n/);
  const out: RootContent[] = [];
  parts.forEach((part, i) => {
    if (i > 0) out.push({ type: 'break' } satisfies Break);
    if (part !== '') out.push({ type: 'text', value: part } satisfies Text);
  });
  return out;
}

function visit(parent: Parent): void {
  const children: RootContent[] = [];
  for (const child of parent.children as RootContent[]) {
    if (child.type === 'text' && child.value.includes('\n')) children.push(...splitBreaks(child));
    else {
      if ('children' in child) visit(child);
      children.push(child);
    }
  }
  parent.children = children as Parent['children'];
}

/** The remark plugin: every line break in a text node becomes a break node. */
export function remarkLineBreaks() {
  return (tree: Root) => visit(tree);
}
