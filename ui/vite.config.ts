import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The built page is embedded in the program and served from vennic://localhost/,
// so the output must be exactly one page, one script, one stylesheet and the
// icon, under stable content-hashed names. The icon lives in public/assets with
// a fixed name because the script refers to it by that literal path.
export default defineConfig({
  plugins: [react()],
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
  },
});
