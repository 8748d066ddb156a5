// One command contract: the names and argument keys the front end sends are
// the ones the back end's command table answers to and reads. The back end's
// side is read from its sources (each module's register_commands), so a
// renamed command or key fails here even when both suites pass on their own.
import { describe, expect, it } from 'vitest';
import {
  CommandClient,
  streamContinueReply,
  streamRegenerate,
  streamRegenerateMessage,
  streamSendMessage,
} from '../src/api/client';
import { installFakeBridge } from './fakeBridge';

const sources = import.meta.glob('../../src/**/*.cpp', { query: '?raw', import: 'default', eager: true }) as Record<
  string,
  string
>;

const READER = /\bin\.(?:text|optional_text|boolean|integer|optional_integer|text_list|channel|record<[^>]*>)\(\s*"([A-Za-z]+)"/g;
const ADD = /\.add\(\s*"([a-z_]+)",\s*(?:\w+::)*Mode::\w+,\s*/g;

/**
 * The body of a handler: a lambda up to the next command, or the definition
 * of a named handler (a function `Reply name(Invocation& in)`, or a local
 * `auto name = ...` that makes one).
 */
function handlerBody(source: string, from: number, to: number): string {
  const head = source.slice(from, to);
  const named = /^([A-Za-z_]\w*)\s*[()]/.exec(head);
  if (!named) return head;
  const fn = source.search(new RegExp(`Reply\\s+${named[1]}\\s*\\(\\s*(?:\\w+::)*Invocation&\\s+in\\s*\\)\\s*\\{`));
  if (fn >= 0) return source.slice(fn, source.indexOf('\n}\n', fn));
  const local = source.search(new RegExp(`auto\\s+${named[1]}\\s*=`));
  if (local >= 0) return source.slice(local, source.indexOf('\n  };\n', local));
  return '';
}

function backEndTable(): Map<string, Set<string>> {
  const table = new Map<string, Set<string>>();
  for (const [path, source] of Object.entries(sources)) {
    if (path.endsWith('_test.cpp')) continue;
    const adds = [...source.matchAll(ADD)];
    adds.forEach((m, i) => {
      const from = m.index! + m[0].length;
      const to = i + 1 < adds.length ? adds[i + 1].index! : source.length;
      const keys = new Set([...handlerBody(source, from, to).matchAll(READER)].map((r) => r[1]));
      table.set(m[1], keys);
    });
  }
  return table;
}

async function frontEndCalls(): Promise<Map<string, Set<string>>> {
  const bridge = installFakeBridge();
  const calls = new Map<string, Set<string>>();
  const record = async (run: () => Promise<unknown>) => {
    const before = bridge.calls.length;
    await run().catch(() => {});
    for (const call of bridge.calls.slice(before)) {
      const keys = calls.get(call.cmd) ?? new Set<string>();
      for (const key of Object.keys(call.args)) keys.add(key);
      calls.set(call.cmd, keys);
    }
  };
  // Every parameter given, so that optional keys are sent too.
  for (const [name, fn] of Object.entries(CommandClient)) {
    const args = Array.from({ length: Math.max(fn.length, 4) }, () => 'x');
    await record(() => (fn as (...a: unknown[]) => Promise<unknown>)(...args)).catch(() => {
      throw new Error(name);
    });
  }
  for (const stream of [streamSendMessage, streamRegenerate, streamContinueReply, streamRegenerateMessage]) {
    const args: unknown[] = Array.from({ length: stream.length - 1 }, () => 'x');
    await record(() => (stream as (...a: unknown[]) => Promise<unknown>)(...args, () => {}));
  }
  return calls;
}

describe('command contract between the front end and the back end', () => {
  it('finds the back end table in the sources', () => {
    const table = backEndTable();
    expect(table.size).toBeGreaterThan(50);
    expect(table.get('get_character')).toEqual(new Set(['id']));
  });

  it('sends only commands the back end has, each with exactly the keys its handler reads', async () => {
    const table = backEndTable();
    const sent = await frontEndCalls();
    const mismatches: string[] = [];
    for (const [cmd, keys] of sent) {
      const read = table.get(cmd);
      if (!read) {
        mismatches.push(`${cmd}: no such back-end command`);
        continue;
      }
      const extra = [...keys].filter((k) => !read.has(k));
      const missing = [...read].filter((k) => !keys.has(k));
      if (extra.length) mismatches.push(`${cmd}: sends ${extra.join(', ')}, which the back end never reads`);
      if (missing.length) mismatches.push(`${cmd}: never sends ${missing.join(', ')}, which the back end reads`);
    }
    expect(mismatches).toEqual([]);
  });

  it('calls every back-end command', async () => {
    const sent = await frontEndCalls();
    const unused = [...backEndTable().keys()].filter((cmd) => !sent.has(cmd));
    expect(unused).toEqual([]);
  });
});
