// The page side of the bridge to the shell. The shell injects `window.__VENNIC__`
// (bridge-script.js) before the page's scripts run; nothing else in the front
// end touches it.
//
// Contract of the injected object:
// - invoke(cmd, args) resolves with the command's answer, or rejects with the
//   back end's error text unchanged. When the args hold channels, the promise
//   settles only after every message sent on them has reached its receiver,
//   each once and in the order the back end sent them.
// - channel(onMessage) makes a fresh channel to pass inside the args.
// - shell(op, args) runs one shell service (dialogs, window, theme, version).
// - listen(event, handler) subscribes to an event and returns the unsubscriber.

export interface ChannelRef {
  readonly __channel: number;
}

export interface VennicBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): ChannelRef;
  shell(op: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

/**
 * What the shell calls back into (window.__VENNIC_INTERNAL__): a numbered
 * message on a channel, an event for the listeners, and a large reply's
 * value. Only the shell and the tests' native side use it.
 */
export interface VennicInternal {
  channelMessage(id: number, seq: number, message: unknown): void;
  event(name: string, payload: unknown): void;
  /** A large reply's value, handed over before the reply that names its number. */
  answer(number: number, reply: unknown): void;
}

declare global {
  interface Window {
    __VENNIC__?: VennicBridge;
  }
}

/** Failure text when the page runs outside the application (a plain browser). */
export const BRIDGE_MISSING = 'Vennic bridge is not available';

function bridge(): VennicBridge {
  const b = typeof window === 'undefined' ? undefined : window.__VENNIC__;
  if (!b) throw BRIDGE_MISSING;
  return b;
}

// The bridge calls happen synchronously in the caller's turn, so commands reach
// the shell in the order the page issued them; a synchronous throw becomes a
// rejection so that every caller handles one kind of failure.
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function openChannel<T>(onMessage: (message: T) => void): ChannelRef {
  return bridge().channel(onMessage as (message: unknown) => void);
}

export function shell<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().shell(op, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  try {
    return bridge().listen(event, handler as (payload: unknown) => void);
  } catch {
    return () => {};
  }
}
