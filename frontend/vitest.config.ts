import { defineConfig, mergeConfig } from 'vitest/config';
import vite from './vite.config';

export default mergeConfig(
  vite,
  defineConfig({
    test: { include: ['test/**/*.test.{ts,tsx}'], environment: 'node' },
  }),
);
