import { defineConfig, loadEnv } from 'vite';

// Production builds bake the hosted backend's URL and publishable key in (VITE_BACKEND_URL,
// VITE_BACKEND_PUBLISHABLE_KEY, given at build time); development and test talk to the local stand-in.
export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, import.meta.dirname, 'VITE_');
  if (mode === 'production' && (!env.VITE_BACKEND_URL || !env.VITE_BACKEND_PUBLISHABLE_KEY)) {
    throw new Error('a production build needs VITE_BACKEND_URL and VITE_BACKEND_PUBLISHABLE_KEY');
  }
  return {
    publicDir: 'static',
    oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
    resolve: {
      alias: { react: 'preact/compat', 'react-dom': 'preact/compat' },
    },
    build: {
      target: 'safari16',
      sourcemap: false,
      assetsInlineLimit: 0,
    },
    test: {
      environment: 'node',
      include: ['**/*.test.ts', '**/*.test.tsx'],
      exclude: ['node_modules/**', 'dist/**'],
    },
  };
});
