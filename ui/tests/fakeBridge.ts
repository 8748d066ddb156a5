// The front end's tests run the real page-side bridge (src/api/bridge-script.js)
// in jsdom; this file plays only the native side, the way the shell does it:
// it answers each posted message with {ok | err, channels}, checks the token,
// numbers nothing by itself (the test says which sequence number a channel
// message carries and when it arrives) and calls back into the script through
// its __VENNIC_INTERNAL__ object for channel messages and events.
//
// Everything that crosses the bridge goes through a JSON round trip, like the
// real crossing.

import source from '../src/api/bridge-script.js?raw';
import type { ChannelRef, VennicBridge, VennicInternal } from '../src/api/bridge';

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

/** A call held open by `defer` until the test answers it. */
export interface DeferredCall {
  /** Resolves with the call's arguments once the page has made the call. */
  readonly started: Promise<Record<string, unknown>>;
  /** Sends on a channel of the held call (after `started`). */
  send(channel: unknown, seq: number, message: unknown): void;
  /** Answers the held call (after `started`). */
  answer(value?: unknown): void;
  /** Fails the held call with an error text (after `started`). */
  fail(error: unknown): void;
}

/** The window the script installs itself on: a top-level window with the shell's handler. */
export interface BridgeWindow {
  setTimeout?(fn: () => void, ms: number): unknown;
  top: unknown;
  webkit?: { messageHandlers?: { vennic?: { postMessage(message: unknown): Promise<unknown> } } };
  __VENNIC__?: VennicBridge;
  __VENNIC_INTERNAL__?: VennicInternal;
}

/** The script's one function, evaluated fresh from the file each time. */
export function loadBridgeScript(): (win: BridgeWindow, token: string) => void {
  return new Function(`${source}\nreturn vennicBridge;`)() as (win: BridgeWindow, token: string) => void;
}

/** Texts the shell answers with when it refuses a message. */
export const REFUSED = 'bridge call refused';
export const BAD_MESSAGE = 'invalid bridge message';
/** Replies of this many characters and more, the shell hands over as a value. */
const LARGE_REPLY = 1 << 20;

const wire = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));
const channelId = (channel: unknown) => (channel as ChannelRef).__channel;

/**
 * Installs the real bridge script on a fresh top-level window with a scripted
 * native side and exposes its `__VENNIC__` as `window.__VENNIC__` (the test
 * setup removes it after each test).
 */
export function installFakeBridge() {
  const token = `token-${Math.random().toString(36).slice(2)}`;
  const calls: Call[] = [];
  const shellCalls: ShellCall[] = [];
  /** Every message the script posted, as it crossed the wire. */
  const posted: Array<Record<string, unknown>> = [];
  const responders = new Map<string, Responder>();
  const shellResponders = new Map<string, Responder>();
  const deferred = new Map<string, Responder[]>();
  const live = new Map<string, number>();
  let collections = 0;
  let handedOver = 0;

  function deliver(id: number, seq: number, message: unknown) {
    internal.channelMessage(id, seq, wire(message));
  }

  async function answerInvoke(cmd: string, args: Record<string, unknown>) {
    calls.push({ cmd, args });
    const respond = deferred.get(cmd)?.shift() ?? responders.get(cmd);
    const lastSeq = new Map<number, number>();
    const channels = () => Object.fromEntries([...lastSeq].map(([id, seq]) => [String(id), seq]));
    if (!respond) return { err: `Command ${cmd} not found`, channels: channels() };
    const backEnd: BackEnd = {
      send(channel, seq, message, delayMs) {
        const id = channelId(channel);
        lastSeq.set(id, Math.max(lastSeq.get(id) ?? 0, seq));
        if (delayMs === undefined) deliver(id, seq, message);
        else setTimeout(() => deliver(id, seq, message), delayMs);
      },
    };
    try {
      const ok = await respond(args, backEnd);
      return { ok: ok === undefined ? null : wire(ok), channels: channels() };
    } catch (e) {
      return { err: e, channels: channels() };
    }
  }

  async function answerShell(op: string, args: Record<string, unknown>) {
    shellCalls.push({ op, args });
    const respond = shellResponders.get(op);
    try {
      const ok = respond ? await respond(args, { send() {} }) : null;
      return { ok: ok === undefined ? null : wire(ok) };
    } catch (e) {
      return { err: e };
    }
  }

  const native = {
    postMessage(message: unknown): Promise<unknown> {
      const msg = wire(message) as Record<string, unknown>;
      posted.push(msg);
      if (msg.token !== token) return Promise.reject(new Error(REFUSED));
      const args = (msg.args ?? {}) as Record<string, unknown>;
      // The shell sends every reply as the rejection text of the post: the
      // reply's JSON text (see the bridge script); one of a megabyte or more
      // is handed over as its value first and named by number.
      const text = (reply: unknown) => {
        const json = JSON.stringify(reply);
        if (json.length < LARGE_REPLY) return Promise.reject(new Error(json));
        internal.answer(++handedOver, JSON.parse(json));
        return Promise.reject(new Error(JSON.stringify({ answer: handedOver })));
      };
      if (msg.kind === 'invoke' && typeof msg.cmd === 'string') return answerInvoke(msg.cmd, args).then(text);
      if (msg.kind === 'shell' && typeof msg.op === 'string') return answerShell(msg.op, args).then(text);
      if (msg.kind === 'collect') {
        collections++;
        return text({});
      }
      return text({ err: BAD_MESSAGE });
    },
  };

  const win: BridgeWindow = {
    top: null,
    webkit: { messageHandlers: { vennic: native } },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
  };
  win.top = win;
  loadBridgeScript()(win, token);
  const real = win.__VENNIC__!;
  const internal = win.__VENNIC_INTERNAL__!;

  // The page's object is the script's own; only `listen` is wrapped, to count
  // live subscriptions for tests of unsubscribing.
  window.__VENNIC__ = {
    invoke: real.invoke,
    channel: real.channel,
    shell: real.shell,
    listen(event, handler) {
      const off = real.listen(event, handler);
      live.set(event, (live.get(event) ?? 0) + 1);
      let done = false;
      return () => {
        if (done) return;
        done = true;
        live.set(event, (live.get(event) ?? 1) - 1);
        off();
      };
    },
  };

  return {
    token,
    calls,
    shellCalls,
    posted,
    /** The message handler the script posts to (for a second script on the same native side). */
    native,
    /** The script's callbacks, for tests that play the shell by hand. */
    internal,
    /** Sets what the back end does for a command (throw a text to fail it). */
    on(cmd: string, respond: Responder) {
      responders.set(cmd, respond);
    },
    onShell(op: string, respond: Responder) {
      shellResponders.set(op, respond);
    },
    /** Holds the next call of `cmd` open until the test answers it. */
    defer(cmd: string): DeferredCall {
      let started!: (args: Record<string, unknown>) => void;
      let held: { resolve: (v: unknown) => void; reject: (e: unknown) => void; backEnd: BackEnd } | undefined;
      const startedP = new Promise<Record<string, unknown>>((r) => (started = r));
      const queue = deferred.get(cmd) ?? [];
      queue.push(
        (args, backEnd) =>
          new Promise((resolve, reject) => {
            held = { resolve, reject, backEnd };
            started(args);
          }),
      );
      deferred.set(cmd, queue);
      const open = () => {
        if (!held) throw new Error(`${cmd} has not been called yet (await .started first)`);
        return held;
      };
      return {
        started: startedP,
        send: (channel, seq, message) => open().backEnd.send(channel, seq, message),
        answer: (value) => open().resolve(value),
        fail: (error) => open().reject(error),
      };
    },
    /** Delivers an event to the page's listeners, as the shell's emit does. */
    emit(event: string, payload: unknown) {
      internal.event(event, wire(payload));
    },
    listenerCount(event: string) {
      return live.get(event) ?? 0;
    },
    /** How many garbage collections the page has asked for. */
    collections: () => collections,
  };
}

export type FakeBridge = ReturnType<typeof installFakeBridge>;
