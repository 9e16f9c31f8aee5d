// Round trips through the window's command door, measured inside the page: each sample is a
// batch of 100 small commands (desktop_storage_status) awaited one after the other, so the
// driver's own overhead is spread over the batch. Divide the figure by 100 for one call.
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a npx vitest bench --run
import { bench, describe } from 'vitest';
import { openProgramWindow } from './window';

// Benchmarks run no setup hooks before their samples: the window opens with the module, and a
// 2 MiB resource is imported for the chunk reads.
const window = await openProgramWindow();
await window.driver.executeAsyncScript(`
  const done = arguments[arguments.length - 1];
  const host = window.__VORAMELINE_HOST__;
  (async () => {
    const plain = new Uint8Array(2 * 1048576).map((_, i) => i & 255);
    const sha256 = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', plain)))
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    const descriptor = { resourceId: 'bench', version: '1', mimeType: 'video/mp4', byteSize: plain.length, sha256 };
    const { uploadId } = await host.invoke('resource_begin_import', { request: { accountId: 'acc', descriptor } });
    for (let at = 0; at < plain.length; at += 1048576)
      await host.invokeBytes('resource_append_import', { request: { uploadId, bytes: plain.subarray(at, at + 1048576) } });
    await host.invoke('resource_finish_import', { request: { uploadId } });
  })().then(() => done(), (e) => done(String(e)));`);

// One full chunk read in the page, 10 times per sample; divide by 10 for one read.
const readChunks = (method: string) => `
  const done = arguments[arguments.length - 1];
  (async () => {
    for (let i = 0; i < 10; i++)
      await window.__VORAMELINE_HOST__.${method}('resource_read_chunk', { request: { accountId: 'acc', resourceId: 'bench', chunkIndex: 1 } });
  })().then(() => done(true), (e) => done(String(e)));`;

// Benchmarks run no hooks (afterAll included): the last sample of the last one closes the window,
// so warm-up and sample counts are exact there (no time targets).
let lastReads = 0;

describe('window door', () => {
  bench(
    '100 × desktop_storage_status',
    async () => {
      await window.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        (async () => { for (let i = 0; i < 100; i++) await window.__VORAMELINE_HOST__.invoke('desktop_storage_status'); })()
          .then(() => done(true), (e) => done(String(e)));`);
    },
    { iterations: 30, warmupIterations: 3 },
  );

  bench('10 × 1 MiB chunk through the byte door', async () => {
    await window.driver.executeAsyncScript(readChunks('invokeBytes'));
  }, { iterations: 10, warmupIterations: 1 });

  bench('10 × 1 MiB chunk as a JSON array', async () => {
    await window.driver.executeAsyncScript(readChunks('invoke'));
    if (++lastReads === 1 + 5) await window.close();
  }, { iterations: 5, warmupIterations: 1, time: 0, warmupTime: 0 });
});
