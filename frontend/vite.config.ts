import { defineConfig } from 'vite';

// The page is served from a custom scheme in the window and from a loopback port in the
// test host, so every asset path is relative. Nothing is inlined as data: URLs (the page's
// Content-Security-Policy allows only its own files) and no source maps ship.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    target: 'es2020',
    sourcemap: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    reportCompressedSize: false,
  },
});
