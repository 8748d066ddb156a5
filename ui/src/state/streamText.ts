// The text of the reply that is streaming in, held outside React state so that a
// delta re-renders only the components that subscribe to it (the streaming row),
// not the pane and its message list. `get` is the non-rendering copy the pane
// reads on the failure path.

import { useSyncExternalStore } from 'react';

export interface StreamText {
  get(): string;
  set(text: string): void;
  append(text: string): void;
  subscribe(listener: () => void): () => void;
}

export function createStreamText(): StreamText {
  let text = '';
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());
  return {
    get: () => text,
    set(next) {
      if (next === text) return;
      text = next;
      notify();
    },
    append(chunk) {
      if (!chunk) return;
      text += chunk;
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useStreamText(store: StreamText): string {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
