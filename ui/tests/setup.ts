import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// React's reports of faulty markup (a list without keys, an attribute the
// DOM does not have) fail the test that caused them.
const MARKUP_FAULTS = [
  'Each child in a list should have a unique "key" prop',
  'Invalid DOM property',
  'Invalid attribute name',
  'React does not recognize the',
  'Unknown event handler property',
  'cannot be a child of',
  'cannot contain a nested',
];
const markupFaults: string[] = [];
const consoleError = console.error.bind(console);
console.error = (...args: unknown[]) => {
  const text = args.map(String).join(' ');
  if (MARKUP_FAULTS.some((fault) => text.includes(fault))) markupFaults.push(text);
  consoleError(...args);
};

// findBy*/waitFor give up after this long: long enough for a loaded machine
// (the default second is not), short of the test's own timeout.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => {
  cleanup();
  delete window.__VENNIC__;
  const faults = markupFaults.splice(0);
  if (faults.length > 0) throw new Error(`React reported faulty markup:\n${faults.join('\n')}`);
});
