import { defineConfig, type Plugin } from 'vite';

// The style sheet is the page's own file: load it as a plain same-origin request, which the
// window's custom scheme serves without any CORS handling.
function folhaSemCrossorigin(): Plugin {
  return {
    name: 'korvex-folha-sem-crossorigin',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => html.replace(/<link rel="stylesheet" crossorigin /g, '<link rel="stylesheet" '),
    },
  };
}

// The page is served from a custom scheme in the window and from a loopback port in the
// test host, so every asset path is relative. Nothing is inlined as data: URLs (the page's
// Content-Security-Policy allows only its own files) and no source maps ship.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  plugins: [folhaSemCrossorigin()],
  build: {
    target: 'es2020',
    sourcemap: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    reportCompressedSize: false,
  },
});
