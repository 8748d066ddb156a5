// @ts-check
// The page side of the bridge. The shell embeds this file at build time and
// injects it at document start into the top frame only, as
//   (function(){ <this file> vennicBridge(window, <token as JSON>); })();
// so the one function below is all it declares, and nothing leaks into the
// page's global scope. It defines window.__VENNIC__ (what the front end
// calls) and window.__VENNIC_INTERNAL__ (what the shell calls back into).
//
// Invariants it keeps:
// - Channel messages reach onMessage strictly in sequence order, each once,
//   whatever order they arrive in.
// - An invoke settles only after every channel named in its reply has
//   delivered up to the reply's last sequence number.
// - Rejections carry the error text itself (a string).
// - The message handler is taken at document start, before any page script
//   runs, and every message carries the bridge token, which no other frame
//   can read.
// - A throwing channel receiver or event listener is reported on the console
//   and never stops the messages or listeners after it.
// - A reply of a megabyte or more comes in two steps: the shell's web
//   process extension first hands its parsed value to `answer` under a
//   number, then the reply says {"answer": number}; the call settles with
//   that value, taken once. Any other reply is the reply's own JSON text.
// - A reply of a megabyte or more to a call (a command or shell operation by
//   name) that has had one before is followed, once the caller has had it,
//   by one request to collect the page's garbage for any number of such
//   replies close together: the values it replaced would otherwise wait
//   until the engine's heap about doubles. A call's first large reply
//   replaced nothing and asks for none.
// - A call whose arguments do not serialise (a function, a Symbol, a getter
//   that throws, a cycle) is rejected at once with a text saying which value
//   it is, and never posted: the shell would never answer it.
//
// The front end's tests run this same file in jsdom against a scripted native
// side (ui/tests/fakeBridge.ts), so keep it free of anything but the window
// it is given.

/**
 * @typedef {import('./bridge').VennicBridge} VennicBridge
 * @typedef {import('./bridge').VennicInternal} VennicInternal
 * @typedef {import('./bridge').ChannelRef} ChannelRef
 * @typedef {{ postMessage(message: unknown): Promise<unknown> }} MessageHandler
 * @typedef {{
 *   top: unknown,
 *   webkit?: { messageHandlers?: { vennic?: MessageHandler } },
 *   setTimeout(fn: () => void, ms: number): unknown,
 *   __VENNIC__?: VennicBridge,
 *   __VENNIC_INTERNAL__?: VennicInternal,
 * }} BridgeWindow
 * @typedef {{ seq: number, resolve: () => void }} Waiter
 * @typedef {{
 *   onMessage: (message: unknown) => void,
 *   delivered: number,
 *   pending: Map<number, unknown>,
 *   waiters: Waiter[],
 * }} Channel
 * @typedef {{ ok?: unknown, err?: unknown, channels?: Record<string, number> }} Reply
 */

/**
 * Installs the bridge on `win`, once, and only in a top-level window that has
 * the shell's message handler.
 * @param {BridgeWindow} win
 * @param {string} token
 */
function vennicBridge(win, token) {
  'use strict';
  if (win.top !== win || win.__VENNIC__) return;
  const handler = win.webkit && win.webkit.messageHandlers && win.webkit.messageHandlers.vennic;
  if (!handler) return;
  /** @type {(message: unknown) => Promise<unknown>} */
  const post = handler.postMessage.bind(handler);
  /** @param {unknown} e */
  const text = (e) =>
    typeof e === 'string'
      ? e
      : e && typeof e === 'object' && 'message' in e && e.message
        ? String(e.message)
        : String(e);

  // Texts of a call refused before it is sent.
  /**
   * @param {string} name
   * @param {string} path
   * @param {string} reason
   */
  const NOT_SENT = (name, path, reason) => `Вызов «${name}» не отправлен: ${path} — ${reason}`;
  const REASON_FUNCTION = 'функция, её нельзя передать';
  const REASON_SYMBOL = 'значение Symbol, его нельзя передать';
  const REASON_CYCLE = 'объект ссылается сам на себя';
  /** @param {string} cause */
  const REASON_READ_FAILED = (cause) => `значение не удалось прочитать: ${cause}`;

  // Replies of this many characters and more ask for a garbage collection,
  // this long after they were parsed: past the caller's own work with the
  // answer and the render it starts. Only a call's second large reply and
  // later ones ask: the collection frees the copies a reply replaced, and a
  // call's first large reply (the lists at start-up) replaced none, while a
  // whole collection stops the page for tens of milliseconds (at start-up it
  // held back the library's first frame).
  const LARGE_REPLY = 1 << 20;
  const COLLECT_AFTER_MS = 0;
  // The reply that names a value handed over with `answer` which is not there.
  const ANSWER_MISSING = 'bridge answer missing';

  /**
   * Where and why `value` cannot be sent, or null when it can: what JSON
   * carries goes (undefined is left out, as JSON leaves it); functions,
   * Symbols, values whose reading throws and cycles do not. An object met
   * twice on different branches is no cycle.
   * @param {unknown} value
   * @param {string} path
   * @param {Set<object>} open the objects on the way from the root to `value`
   * @returns {{ path: string, reason: string } | null}
   */
  function unsendable(value, path, open) {
    if (typeof value === 'function') return { path, reason: REASON_FUNCTION };
    if (typeof value === 'symbol') return { path, reason: REASON_SYMBOL };
    if (value === null || typeof value !== 'object') return null;
    if (open.has(value)) return { path, reason: REASON_CYCLE };
    open.add(value);
    try {
      const list = Array.isArray(value);
      const record = /** @type {Record<string, unknown>} */ (value);
      const keys = list ? Array.from({ length: value.length }, (_, i) => String(i)) : Object.keys(record);
      for (const k of keys) {
        const at = list ? `${path}[${k}]` : /^[A-Za-z_$][\w$]*$/.test(k) ? `${path}.${k}` : `${path}[${JSON.stringify(k)}]`;
        let item;
        try {
          item = record[k];
        } catch (e) {
          return { path: at, reason: REASON_READ_FAILED(text(e)) };
        }
        const why = unsendable(item, at, open);
        if (why) return why;
      }
    } catch (e) {
      // A proxy that refuses its keys, a nesting too deep for the stack.
      return { path, reason: REASON_READ_FAILED(text(e)) };
    } finally {
      open.delete(value);
    }
    return null;
  }

  /**
   * Throws the refusal text when the arguments of call `name` cannot be sent.
   * @param {string} name
   * @param {unknown} args
   */
  function checkSendable(name, args) {
    const why = unsendable(args, 'args', new Set());
    if (why) throw NOT_SENT(name, why.path, why.reason);
  }

  /** @type {Map<number, Channel>} */
  const channels = new Map();
  let nextChannel = 1;

  /**
   * @param {(message: unknown) => void} onMessage
   * @returns {ChannelRef}
   */
  function channel(onMessage) {
    const id = nextChannel++;
    channels.set(id, { onMessage, delivered: 0, pending: new Map(), waiters: [] });
    return { __channel: id };
  }

  /**
   * @param {number} id
   * @param {number} seq
   * @param {unknown} message
   */
  function channelMessage(id, seq, message) {
    const ch = channels.get(id);
    if (!ch || !Number.isInteger(seq) || seq <= ch.delivered || ch.pending.has(seq)) return;
    ch.pending.set(seq, message);
    while (ch.pending.has(ch.delivered + 1)) {
      const next = ch.delivered + 1;
      const m = ch.pending.get(next);
      ch.pending.delete(next);
      ch.delivered = next;
      try {
        ch.onMessage(m);
      } catch (e) {
        console.error(e);
      }
    }
    ch.waiters = ch.waiters.filter((w) => {
      if (ch.delivered < w.seq) return true;
      w.resolve();
      return false;
    });
  }

  /**
   * @param {number} id
   * @param {number} seq
   * @returns {Promise<void>}
   */
  function reached(id, seq) {
    const ch = channels.get(id);
    if (!ch || ch.delivered >= seq) return Promise.resolve();
    return new Promise((resolve) => ch.waiters.push({ seq, resolve }));
  }

  /**
   * @param {unknown} value
   * @param {number[]} out
   * @param {number} depth
   * @returns {number[]}
   */
  function channelIds(value, out, depth) {
    if (depth > 32 || value === null || typeof value !== 'object') return out;
    const record = /** @type {Record<string, unknown>} */ (value);
    if (Number.isInteger(record.__channel)) out.push(/** @type {number} */ (record.__channel));
    for (const k of Object.keys(record)) channelIds(record[k], out, depth + 1);
    return out;
  }

  /** Large replies handed over by the shell, by number, until their call takes them. @type {Map<number, unknown>} */
  const handed = new Map();

  /**
   * @param {number} number
   * @param {unknown} reply
   */
  function answer(number, reply) {
    handed.set(number, reply);
  }

  /**
   * The reply a reply names with {"answer": number}, taken; the reply itself
   * when it names none.
   * @param {unknown} parsed
   * @param {string} call
   * @returns {unknown}
   */
  function takeHanded(parsed, call) {
    if (!parsed || typeof parsed !== 'object' || !Object.prototype.hasOwnProperty.call(parsed, 'answer')) return parsed;
    const number = /** @type {{ answer: unknown }} */ (parsed).answer;
    if (typeof number !== 'number' || !handed.has(number)) throw ANSWER_MISSING;
    const reply = handed.get(number);
    handed.delete(number);
    afterLarge(call);
    return reply;
  }

  /** The calls that have had a large reply. @type {Set<string>} */
  const hadLarge = new Set();
  /** @param {string} call */
  function afterLarge(call) {
    if (hadLarge.has(call)) collectSoon();
    else hadLarge.add(call);
  }

  let collectPending = false;
  function collectSoon() {
    if (collectPending) return;
    collectPending = true;
    win.setTimeout(() => {
      collectPending = false;
      post({ kind: 'collect', token }).catch(() => {});
    }, COLLECT_AFTER_MS);
  }

  /**
   * Posts a message and answers the shell's reply. The shell sends every
   * reply as the rejection text of the post: the reply's JSON text (an
   * object, so it begins with "{"), parsed here, so no object graph of a
   * large answer is built on the native side; a large one names the value
   * handed over before it. Any other rejection is a refusal and is thrown
   * as its text.
   * @param {unknown} message
   * @param {string} call what is called ("invoke list_characters"), for the collections
   * @returns {Promise<Reply>}
   */
  async function send(message, call) {
    let raw;
    try {
      raw = await post(message);
    } catch (e) {
      const t = text(e);
      if (!t.startsWith('{')) throw t;
      raw = t;
    }
    const parsed = takeHanded(typeof raw === 'string' ? JSON.parse(raw) : raw, call);
    if (typeof raw === 'string' && raw.length >= LARGE_REPLY) afterLarge(call);
    return parsed && typeof parsed === 'object' ? /** @type {Reply} */ (parsed) : {};
  }

  /**
   * @param {string} cmd
   * @param {Record<string, unknown>} args
   */
  async function invoke(cmd, args) {
    if (args === undefined || args === null) args = {};
    checkSendable(String(cmd), args);
    const reply = await send({ kind: 'invoke', cmd: String(cmd), args, token }, `invoke ${cmd}`);
    const seen = reply && reply.channels ? reply.channels : {};
    await Promise.all(Object.keys(seen).map((id) => reached(Number(id), seen[id])));
    // A call's channels are numbered from 1 again by the next call that uses
    // them, so their state ends with the call.
    for (const id of channelIds(args, [], 0)) channels.delete(id);
    if (reply && Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
    return reply ? reply.ok : undefined;
  }

  /**
   * @param {string} op
   * @param {Record<string, unknown>} [args]
   */
  async function shell(op, args) {
    const sent = args === undefined || args === null ? {} : args;
    checkSendable(String(op), sent);
    const reply = await send({ kind: 'shell', op: String(op), args: sent, token }, `shell ${op}`);
    if (reply && Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
    return reply ? reply.ok : undefined;
  }

  /** @type {Map<string, Set<(payload: unknown) => void>>} */
  const listeners = new Map();

  /**
   * @param {string} event
   * @param {(payload: unknown) => void} handler
   */
  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    // A fresh entry per call: the same handler subscribed twice is called
    // twice and each unsubscriber removes only its own subscription.
    /** @param {unknown} payload */
    const entry = (payload) => handler(payload);
    const own = set;
    own.add(entry);
    return () => {
      own.delete(entry);
    };
  }

  /**
   * @param {string} name
   * @param {unknown} payload
   */
  function event(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const h of Array.from(set)) {
      try {
        h(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  /**
   * @param {'__VENNIC__' | '__VENNIC_INTERNAL__'} name
   * @param {object} value
   */
  const define = (name, value) =>
    Object.defineProperty(win, name, { value: Object.freeze(value), writable: false, configurable: false });
  define('__VENNIC__', { invoke, channel, shell, listen });
  define('__VENNIC_INTERNAL__', { channelMessage, event, answer });
}
