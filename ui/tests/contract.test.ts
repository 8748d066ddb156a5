// The page against the command contract the back end describes about itself
// (src/api/contract.json, which a back-end test keeps equal to
// `vennic-invoke --describe`): every wrapper calls a command that exists,
// with exactly that command's argument keys, and every command has a
// wrapper; every record type has its record's keys; the events the page
// listens for are the ones the back end names.
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import {
  CommandClient,
  streamContinueReply,
  streamRegenerate,
  streamRegenerateMessage,
  streamSendMessage,
} from '../src/api/client';
import contract from '../src/api/contract.json';
import { CHARACTERS_CHANGED, DRAG_DROP, LAUNCH_ROUTE, TRANSLATE_PROGRESS } from '../src/api/shell';
import typesSource from '../src/api/types.ts?raw';
import { installFakeBridge } from './fakeBridge';

/** Types of types.ts that answer no single record (the settings answer adds hasApiKey). */
const PAGE_ONLY_TYPES = ['SettingsWithKey'];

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
  for (const fn of Object.values(CommandClient)) {
    const args = Array.from({ length: Math.max(fn.length, 4) }, () => 'x');
    await record(() => (fn as (...a: unknown[]) => Promise<unknown>)(...args));
  }
  for (const stream of [streamSendMessage, streamRegenerate, streamContinueReply, streamRegenerateMessage]) {
    const args: unknown[] = Array.from({ length: stream.length - 1 }, () => 'x');
    await record(() => (stream as (...a: unknown[]) => Promise<unknown>)(...args, () => {}));
  }
  return calls;
}

const source = ts.createSourceFile('types.ts', typesSource, ts.ScriptTarget.ES2022, true);

function declarations() {
  const interfaces = new Map<string, ts.InterfaceDeclaration>();
  const aliases = new Map<string, ts.TypeAliasDeclaration>();
  source.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node)) interfaces.set(node.name.text, node);
    if (ts.isTypeAliasDeclaration(node)) aliases.set(node.name.text, node);
  });
  return { interfaces, aliases };
}

function memberKeys(members: ts.NodeArray<ts.TypeElement>): string[] {
  return members.filter(ts.isPropertySignature).map((m) => m.name.getText(source));
}

/** An interface's keys, those it extends included (`Omit<Base, 'a' | 'b'>` too). */
function interfaceKeys(name: string): string[] | undefined {
  const decl = declarations().interfaces.get(name);
  if (!decl) return undefined;
  const keys = new Set<string>();
  for (const clause of decl.heritageClauses ?? []) {
    for (const base of clause.types) {
      const head = base.expression.getText(source);
      if (head === 'Omit' && base.typeArguments?.length === 2) {
        const [from, omitted] = base.typeArguments;
        const dropped = new Set(
          (ts.isUnionTypeNode(omitted) ? omitted.types : [omitted]).map((t) => t.getText(source).slice(1, -1)),
        );
        for (const k of interfaceKeys(from.getText(source)) ?? []) if (!dropped.has(k)) keys.add(k);
      } else {
        for (const k of interfaceKeys(head) ?? []) keys.add(k);
      }
    }
  }
  for (const k of memberKeys(decl.members)) keys.add(k);
  return [...keys];
}

/** A union of object types by the literal of their `type` key. */
function unionKinds(name: string): Record<string, string[]> {
  const decl = declarations().aliases.get(name);
  const kinds: Record<string, string[]> = {};
  if (!decl || !ts.isUnionTypeNode(decl.type)) return kinds;
  for (const member of decl.type.types) {
    if (!ts.isTypeLiteralNode(member)) continue;
    const tag = member.members
      .filter(ts.isPropertySignature)
      .find((m) => m.name.getText(source) === 'type')
      ?.type?.getText(source)
      .slice(1, -1);
    if (tag !== undefined) kinds[tag] = memberKeys(member.members);
  }
  return kinds;
}

const sorted = (keys: Iterable<string>) => [...keys].sort();

describe('the page against the command contract the back end describes', () => {
  it('sends only commands that exist, each with exactly its argument keys, and has a wrapper for every command', async () => {
    const declared = new Map(contract.commands.map((c) => [c.name, c.args]));
    const sent = await frontEndCalls();
    const mismatches: string[] = [];
    for (const [cmd, keys] of sent) {
      const args = declared.get(cmd);
      if (!args) mismatches.push(`${cmd}: no such command`);
      else if (sorted(keys).join() !== sorted(args).join())
        mismatches.push(`${cmd}: sends {${sorted(keys).join(', ')}}, the command reads {${sorted(args).join(', ')}}`);
    }
    for (const cmd of declared.keys()) if (!sent.has(cmd)) mismatches.push(`${cmd}: no wrapper calls it`);
    expect(mismatches).toEqual([]);
  });

  it('has a type with the keys of every record, and no type for a record that is gone', () => {
    const records = contract.records as Record<string, string[]>;
    const mismatches: string[] = [];
    for (const [name, keys] of Object.entries(records)) {
      const typed = interfaceKeys(name);
      if (!typed) mismatches.push(`${name}: no type`);
      else if (sorted(typed).join() !== sorted(keys).join())
        mismatches.push(`${name}: type has {${sorted(typed).join(', ')}}, the record {${sorted(keys).join(', ')}}`);
    }
    for (const name of declarations().interfaces.keys())
      if (!(name in records) && !PAGE_ONLY_TYPES.includes(name)) mismatches.push(`${name}: no such record`);
    expect(mismatches).toEqual([]);
  });

  it('types every kind of stream event with its keys', () => {
    const kinds = unionKinds('StreamEvent');
    const described = contract.unions.StreamEvent as Record<string, string[]>;
    expect(sorted(Object.keys(kinds))).toEqual(sorted(Object.keys(described)));
    for (const [tag, keys] of Object.entries(described)) expect(sorted(kinds[tag] ?? []), tag).toEqual(sorted(keys));
  });

  it('listens for the events the back end names', () => {
    expect(sorted([CHARACTERS_CHANGED, TRANSLATE_PROGRESS, LAUNCH_ROUTE, DRAG_DROP])).toEqual(sorted(contract.events));
  });
});
