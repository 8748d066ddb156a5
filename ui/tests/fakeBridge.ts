// A stand-in for the bridge the shell injects, following the same protocol:
// arguments cross as JSON; channel messages carry sequence numbers, may reach
// the page in any order and are handed to the receiver in sequence, each once;
// a call settles only after its channels have delivered up to the last
// sequence number that the reply names.

import type { ChannelRef, VennicBridge } from '../src/api/bridge';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface ShellCall {
  op: string;
  args: Record<string, unknown>;
}

/** What a command's fake back end may do while it runs. */
export interface BackEnd {
  /** Puts a message on the wire; `delayMs` lets it arrive late (after the reply). */
  send(channel: unknown, seq: number, message: unknown, delayMs?: number): void;
}

type Responder = (args: Record<string, unknown>, backEnd: BackEnd) => unknown;

interface Channel {
  onMessage: (message: unknown) => void;
  buffered: Map<number, unknown>;
  delivered: number;
  waiters: Array<{ upTo: number; resolve: () => void }>;
}

export function installFakeBridge() {
  const calls: Call[] = [];
  const shellCalls: ShellCall[] = [];
  const responders = new Map<string, Responder>();
  const shellResponders = new Map<string, Responder>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const channels = new Map<number, Channel>();
  let nextChannel = 1;

  const wire = <T>(value: T): T => JSON.parse(JSON.stringify(value));

  function arrive(id: number, seq: number, message: unknown) {
    const ch = channels.get(id);
    if (!ch || seq <= ch.delivered || ch.buffered.has(seq)) return;
    ch.buffered.set(seq, message);
    while (ch.buffered.has(ch.delivered + 1)) {
      const next = ch.delivered + 1;
      const msg = ch.buffered.get(next);
      ch.buffered.delete(next);
      ch.delivered = next;
      ch.onMessage(msg);
    }
    ch.waiters = ch.waiters.filter((w) => {
      if (ch.delivered < w.upTo) return true;
      w.resolve();
      return false;
    });
  }

  function deliveredUpTo(id: number, upTo: number): Promise<void> {
    const ch = channels.get(id)!;
    if (ch.delivered >= upTo) return Promise.resolve();
    return new Promise((resolve) => ch.waiters.push({ upTo, resolve }));
  }

  const bridge: VennicBridge = {
    async invoke(cmd, args) {
      const sent = wire(args);
      calls.push({ cmd, args: sent });
      const respond = responders.get(cmd);
      if (!respond) throw `Command ${cmd} not found`;
      const lastSeq = new Map<number, number>();
      const backEnd: BackEnd = {
        send(channel, seq, message, delayMs) {
          const id = (channel as ChannelRef).__channel;
          lastSeq.set(id, Math.max(lastSeq.get(id) ?? 0, seq));
          const payload = wire(message);
          if (delayMs === undefined) arrive(id, seq, payload);
          else setTimeout(() => arrive(id, seq, payload), delayMs);
        },
      };
      let outcome: { ok: unknown } | { err: unknown };
      try {
        outcome = { ok: await respond(sent, backEnd) };
      } catch (e) {
        outcome = { err: e };
      }
      await Promise.all([...lastSeq].map(([id, seq]) => deliveredUpTo(id, seq)));
      if ('err' in outcome) throw outcome.err;
      return outcome.ok === undefined ? null : outcome.ok;
    },
    channel(onMessage) {
      const id = nextChannel++;
      channels.set(id, { onMessage, buffered: new Map(), delivered: 0, waiters: [] });
      return { __channel: id };
    },
    async shell(op, args) {
      const sent = wire(args ?? {});
      shellCalls.push({ op, args: sent });
      const respond = shellResponders.get(op);
      const answer = respond ? await respond(sent, { send() {} }) : null;
      return answer === undefined ? null : answer;
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__VENNIC__ = bridge;

  return {
    calls,
    shellCalls,
    /** Sets what the back end does for a command (throw a text to fail it). */
    on(cmd: string, respond: Responder) {
      responders.set(cmd, respond);
    },
    onShell(op: string, respond: Responder) {
      shellResponders.set(op, respond);
    },
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount(event: string) {
      return listeners.get(event)?.size ?? 0;
    },
  };
}

export type FakeBridge = ReturnType<typeof installFakeBridge>;
