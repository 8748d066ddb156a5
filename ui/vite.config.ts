/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The program's version is written once, as the CMake project's VERSION; the
// page (and its tests) get that same value as __VENNIC_VERSION__.
function projectVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const m = /^project\(\s*vennic\s+VERSION\s+([0-9][0-9.]*)/m.exec(cmake);
  if (!m) throw new Error('no project(vennic VERSION x.y.z) in CMakeLists.txt');
  return m[1];
}

// The built page is embedded in the program and served from vennic://localhost/,
// so the output must be exactly one page, one script, one stylesheet and the
// icon, under stable content-hashed names (the icon is imported by the brand
// mark, so the script refers to it by the name the bundler gives it).
export default defineConfig({
  plugins: [react()],
  define: { __VENNIC_VERSION__: JSON.stringify(projectVersion()) },
  base: '/',
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: ['es2020', 'safari15'],
    sourcemap: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // Tests that render the whole application take a few hundred
    // milliseconds on an idle machine and several seconds on a loaded one;
    // a hang still fails, just later.
    testTimeout: 20_000,
  },
});
