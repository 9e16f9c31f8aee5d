// Round trips through the window's command door, measured inside the page: each sample is a
// batch of 100 small commands (desktop_storage_status) awaited one after the other, so the
// driver's own overhead is spread over the batch. Divide the figure by 100 for one call.
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a npx vitest bench --run
import { afterAll, bench, describe } from 'vitest';
import { openProgramWindow } from './window';

// Benchmarks run no setup hooks before their samples: the window opens with the module.
const window = await openProgramWindow();

describe('window door', () => {
  afterAll(async () => window.close());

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
});
