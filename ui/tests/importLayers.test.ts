/// <reference types="node" />
// The page's import direction, as the build checks the back end's: a file
// imports only from its own layer or a lower one. lib/ and texts/ are pure
// (they may read the bridge's record types, which leave no code behind, and
// never touch web storage); api/ is the only code that talks to the bridge;
// state/ holds App's state by area; then the shared components, the screens,
// and App with its shortcuts at the top.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = resolve(__dirname, '../src');

const LAYERS: Record<string, number> = {
  lib: 0,
  texts: 0,
  api: 1,
  state: 2,
  components: 3,
  screens: 4,
  'App.tsx': 5,
  'useShortcuts.ts': 5,
  'main.tsx': 6,
};

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

const area = (path: string) => relative(SRC, path).split(/[\\/]/)[0];

interface Edge {
  from: string;
  to: string;
  typeOnly: boolean;
}

function imports(path: string): Edge[] {
  const text = readFileSync(path, 'utf8');
  const edges: Edge[] = [];
  for (const m of text.matchAll(/^\s*(import|export)\s+(type\s+)?[^'";]*?from\s+'(\.[^']+)'/gm)) {
    edges.push({ from: path, to: resolve(dirname(path), m[3]), typeOnly: m[2] !== undefined });
  }
  return edges;
}

describe('the page imports downward only', () => {
  const files = sources(SRC);

  it('knows the layer of every area', () => {
    const unknown = [...new Set(files.map(area))].filter((a) => !(a in LAYERS));
    expect(unknown).toEqual([]);
  });

  it('has no import of a higher layer', () => {
    const upward: string[] = [];
    for (const file of files) {
      for (const edge of imports(file)) {
        const from = area(edge.from);
        const to = area(edge.to);
        if (from === to) continue;
        // The pure helpers may name the bridge's record types: a type import leaves no code.
        if (edge.typeOnly && to === 'api' && LAYERS[from] === 0) continue;
        if (LAYERS[to] > LAYERS[from]) upward.push(`${relative(SRC, edge.from)} -> ${relative(SRC, edge.to)}`);
      }
    }
    expect(upward).toEqual([]);
  });

  it('leaves web storage to state/storage.ts alone', () => {
    const touching = files
      .filter((f) => /\blocalStorage\b/.test(readFileSync(f, 'utf8')))
      .map((f) => relative(SRC, f));
    expect(touching).toEqual(['state/storage.ts']);
  });
});
