// The page side of the bridge, injected at document start into the top
// frame only. It defines window.__VENNIC__ (invoke, channel, shell, listen)
// and window.__VENNIC_INTERNAL__ (what the shell calls back into).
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
#pragma once

namespace vennic::gtk {

// The script is kBridgeScriptHead + JSON text of the token + kBridgeScriptBody.
inline constexpr const char* kBridgeScriptHead = "(function(){'use strict';const TOKEN=";

inline constexpr const char* kBridgeScriptBody = R"js(;
if (window.top !== window || window.__VENNIC__) return;
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vennic;
if (!handler) return;
const post = handler.postMessage.bind(handler);
const text = (e) => (typeof e === 'string' ? e : (e && e.message) ? String(e.message) : String(e));

const channels = new Map();
let nextChannel = 1;

function channel(onMessage) {
  const id = nextChannel++;
  channels.set(id, { onMessage, delivered: 0, pending: new Map(), waiters: [] });
  return { __channel: id };
}

function channelMessage(id, seq, message) {
  const ch = channels.get(id);
  if (!ch || !Number.isInteger(seq) || seq <= ch.delivered || ch.pending.has(seq)) return;
  ch.pending.set(seq, message);
  while (ch.pending.has(ch.delivered + 1)) {
    const next = ch.delivered + 1;
    const m = ch.pending.get(next);
    ch.pending.delete(next);
    ch.delivered = next;
    try { ch.onMessage(m); } catch (e) { console.error(e); }
  }
  ch.waiters = ch.waiters.filter((w) => {
    if (ch.delivered < w.seq) return true;
    w.resolve();
    return false;
  });
}

function reached(id, seq) {
  const ch = channels.get(id);
  if (!ch || ch.delivered >= seq) return Promise.resolve();
  return new Promise((resolve) => ch.waiters.push({ seq, resolve }));
}

function channelIds(value, out, depth) {
  if (depth > 32 || value === null || typeof value !== 'object') return out;
  if (Number.isInteger(value.__channel)) out.push(value.__channel);
  for (const k of Object.keys(value)) channelIds(value[k], out, depth + 1);
  return out;
}

async function invoke(cmd, args) {
  if (args === undefined || args === null) args = {};
  let reply;
  try {
    reply = await post({ kind: 'invoke', cmd: String(cmd), args, token: TOKEN });
  } catch (e) {
    throw text(e);
  }
  const seen = reply && reply.channels ? reply.channels : {};
  await Promise.all(Object.keys(seen).map((id) => reached(Number(id), seen[id])));
  // A call's channels are numbered from 1 again by the next call that uses
  // them, so their state ends with the call.
  for (const id of channelIds(args, [], 0)) channels.delete(id);
  if (reply && Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
  return reply ? reply.ok : undefined;
}

async function shell(op, args) {
  let reply;
  try {
    reply = await post({ kind: 'shell', op: String(op), args: args === undefined || args === null ? {} : args, token: TOKEN });
  } catch (e) {
    throw text(e);
  }
  if (reply && Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
  return reply ? reply.ok : undefined;
}

const listeners = new Map();

function listen(event, handler) {
  let set = listeners.get(event);
  if (!set) { set = new Set(); listeners.set(event, set); }
  const entry = (payload) => handler(payload);
  set.add(entry);
  return () => { set.delete(entry); };
}

function event(name, payload) {
  const set = listeners.get(name);
  if (!set) return;
  for (const h of Array.from(set)) {
    try { h(payload); } catch (e) { console.error(e); }
  }
}

const define = (name, value) =>
  Object.defineProperty(window, name, { value: Object.freeze(value), writable: false, configurable: false });
define('__VENNIC__', { invoke, channel, shell, listen });
define('__VENNIC_INTERNAL__', { channelMessage, event });
})();
)js";

}  // namespace vennic::gtk
