import { defineConfig } from 'vitest/config';

// One window at a time: the suites share the display and the machine has two cores.
export default defineConfig({
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**'],
    benchmark: { include: ['**/*.bench.ts'] },
    fileParallelism: false,
    testTimeout: 60_000,
  },
});
