// The text of the reply that is streaming in, held outside React state so that a
// delta re-renders only the components that subscribe to it (the streaming row),
// not the pane and its message list. `get` is the non-rendering copy the pane
// reads on the failure path: always the whole text received.
//
// Subscribers see appended text at most once per animation frame, however many
// deltas arrive within it, so a flood of deltas costs one drawing per frame and
// input, Stop and the lock are handled between frames. `set` (a new stream, its
// end) shows at once.

import { useSyncExternalStore } from 'react';

export interface StreamText {
  get(): string;
  /** What subscribers draw: the text as of the last frame. */
  shown(): string;
  set(text: string): void;
  append(text: string): void;
  subscribe(listener: () => void): () => void;
}

export interface FrameScheduler {
  request(run: () => void): number;
  cancel(handle: number): void;
}

const animationFrames: FrameScheduler = {
  request: (run) => requestAnimationFrame(run),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export function createStreamText(frames: FrameScheduler = animationFrames): StreamText {
  let text = '';
  let shown = '';
  let frame: number | null = null;
  const listeners = new Set<() => void>();
  const show = () => {
    frame = null;
    if (shown === text) return;
    shown = text;
    listeners.forEach((l) => l());
  };
  return {
    get: () => text,
    shown: () => shown,
    set(next) {
      if (frame !== null) frames.cancel(frame);
      text = next;
      show();
    },
    append(chunk) {
      if (!chunk) return;
      text += chunk;
      if (frame === null) frame = frames.request(show);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useStreamText(store: StreamText): string {
  return useSyncExternalStore(store.subscribe, store.shown, store.shown);
}
