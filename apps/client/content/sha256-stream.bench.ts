// Throughput of the incremental SHA-256 over 16 MiB fed in 4 MiB slices, as a large upload digests
// its file; the platform's one-shot digest of the same bytes is the reference.

import { bench, describe } from 'vitest';
import { createSha256, DIGEST_SLICE_BYTES } from './sha256-stream';

const TOTAL = 16 * 1024 * 1024;
const bytes = new Uint8Array(TOTAL);
for (let i = 0; i < TOTAL; i++) bytes[i] = (i * 2654435761) >>> 24;

describe('SHA-256 of 16 MiB', () => {
  bench('incremental, 4 MiB slices', () => {
    const hash = createSha256();
    for (let start = 0; start < TOTAL; start += DIGEST_SLICE_BYTES) hash.update(bytes.subarray(start, start + DIGEST_SLICE_BYTES));
    hash.digestHex();
  });
  bench('platform digest, whole input', async () => {
    await crypto.subtle.digest('SHA-256', bytes);
  });
});
