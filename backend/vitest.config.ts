import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["src/**/*.test.ts"],
    // One throw-away PostgreSQL cluster for the whole run; each test makes its own database.
    globalSetup: ["src/test-support/global-setup.ts"],
    // A test file's database (create, migrate, seed) takes a few seconds, many more on a loaded machine.
    hookTimeout: 60_000,
  },
});
