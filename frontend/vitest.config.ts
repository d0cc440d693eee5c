import { defineConfig, mergeConfig } from 'vitest/config';
import vite from './vite.config';

export default mergeConfig(
  vite,
  defineConfig({
    // The style sheets reach the tests as their text (test/estilo.test.ts reads them).
    test: { include: ['test/**/*.test.{ts,tsx}'], environment: 'node', css: { include: [/\/src\/estilo\/.*\.css/] } },
  }),
);
