import { resolve } from 'node:path';
import { defineConfig, loadEnv, type Plugin } from 'vite';

// The page half of the host bridge is built beside the client as a script of its own, at a fixed
// path: the host reads it from the embedded files and injects it into its window itself
// (src/app/page_bridge.h). It runs as a classic script, so it may import nothing at run time and
// is wrapped in a function that keeps its names out of the page's globals.
const PAGE_BRIDGE = 'page-bridge';
const PAGE_BRIDGE_FILE = 'host/page-bridge.js';

function pageBridgeScript(): Plugin {
  return {
    name: 'vorameline-page-bridge',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunk = bundle[PAGE_BRIDGE_FILE];
      if (!chunk || chunk.type !== 'chunk') throw new Error(`${PAGE_BRIDGE_FILE} was not built`);
      if (chunk.imports.length > 0 || chunk.dynamicImports.length > 0 || chunk.exports.length > 0) {
        throw new Error(`${PAGE_BRIDGE_FILE} must neither import nor export anything at run time`);
      }
      chunk.code = `(() => {\n${chunk.code}\n})();\n`;
    },
  };
}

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
    plugins: [pageBridgeScript()],
    resolve: {
      alias: { react: 'preact/compat', 'react-dom': 'preact/compat' },
    },
    build: {
      target: 'safari16',
      sourcemap: false,
      assetsInlineLimit: 0,
      rolldownOptions: {
        input: {
          index: resolve(import.meta.dirname, 'index.html'),
          [PAGE_BRIDGE]: resolve(import.meta.dirname, 'host/page-bridge.ts'),
        },
        output: {
          entryFileNames: (chunk) => (chunk.name === PAGE_BRIDGE ? PAGE_BRIDGE_FILE : 'assets/[name]-[hash].js'),
        },
      },
    },
    test: {
      environment: 'node',
      include: ['**/*.test.ts', '**/*.test.tsx'],
      exclude: ['node_modules/**', 'dist/**'],
    },
  };
});
