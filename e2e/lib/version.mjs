// The program's version, read from where it is written once: the CMake
// project's VERSION.
import { readFileSync } from 'node:fs';

export const VERSION = (() => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const m = /^project\(\s*vennic\s+VERSION\s+([0-9][0-9.]*)/m.exec(cmake);
  if (!m) throw new Error('no project(vennic VERSION x.y.z) in CMakeLists.txt');
  return m[1];
})();
