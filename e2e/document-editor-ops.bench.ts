// The document editor's operations in the real window, on the engine's own DOM: the editor's
// modules are bundled apart and run in the page (nothing is added to the program), on the largest
// demo document and on a synthetic body of about 1 MB. Per document, one operation as the pure
// functions run it (fresh parse, change, serialise, outline) and its parts, then the same operation,
// a typed letter, an undo and a redo on the working tree a session keeps. The figures are the console
// lines "document editor ops …" (mean, median and longest, in ms; the engine's clock counts whole
// milliseconds); the bench timing is the whole round trip.
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a npx vitest bench --run document-editor-ops

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { afterAll, bench, beforeAll, describe } from 'vitest';
import type { HtmlDocument } from '../apps/client/content/documents';
import { largestDemoDocument, syntheticDocument } from '../apps/client/content/document-editor/bench-fixtures';
import type { Timings } from './document-editor-ops-page';
import { openProgramOn, type OpenedProgram } from './window';

const FRESH_RUNS = 5;
const TREE_RUNS = 60;
const synthetic = syntheticDocument();

const documents: [string, HtmlDocument][] = [
  ['largest demo document', largestDemoDocument()],
  [`synthetic document (${synthetic.kB} kB)`, synthetic.document],
];

async function pageBundle(): Promise<string> {
  const built = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      minify: false,
      lib: { entry: join(import.meta.dirname, 'document-editor-ops-page.ts'), formats: ['iife'], name: 'documentEditorOps', fileName: () => 'page.js' },
    },
  });
  const output = (Array.isArray(built) ? built[0] : built) as { output: { type: string; code?: string }[] };
  const chunk = output.output.find((item) => item.type === 'chunk');
  if (chunk?.code === undefined) throw new Error('the page bundle is empty');
  return chunk.code;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;

let dataDir = '';
let window: OpenedProgram | null = null;

beforeAll(async () => {
  const code = await pageBundle();
  dataDir = mkdtempSync(join(tmpdir(), 'vm-bench-editor-'));
  window = await openProgramOn(dataDir);
  await window.driver.executeScript(code);
}, 120_000);

afterAll(async () => {
  await window?.close();
  if (dataDir !== '') rmSync(dataDir, { recursive: true, force: true });
});

describe.each(documents)('document editor ops in the window: %s', (name, document) => {
  bench(
    'fresh parse and working tree',
    async () => {
      const timings = (await window?.driver.executeScript(
        'return globalThis.documentEditorBench(arguments[0], arguments[1], arguments[2]);',
        document,
        FRESH_RUNS,
        TREE_RUNS,
      )) as Timings;
      for (const [step, values] of Object.entries(timings)) {
        const mean = values.reduce((sum, value) => sum + value, 0) / values.length;
        console.log(`document editor ops ${name}, ${step}: mean ${mean.toFixed(2)} ms, median ${median(values)} ms, longest ${Math.max(...values)} ms (${values.length} runs)`);
      }
    },
    { iterations: 1, time: 0, warmupIterations: 0 },
  );
});
