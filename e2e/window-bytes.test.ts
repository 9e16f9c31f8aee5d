// Bytes through the window's byte door: an import appended as raw bytes and a chunk read back
// raw, equal to what went in; refusals come back as the same texts as through JSON.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openProgramWindow, type ProgramWindow } from './window';

describe.skipIf(!process.env.DBUS_SESSION_BUS_ADDRESS)('the byte door', () => {
  let window: ProgramWindow;
  beforeAll(async () => {
    window = await openProgramWindow();
  }, 60_000);
  afterAll(async () => window?.close());

  it('imports and reads back raw bytes', async () => {
    const outcome = JSON.parse(
      (await window.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const host = window.__VORAMELINE_HOST__;
        (async () => {
          const size = 3 * 1048576 + 5;
          const plain = new Uint8Array(size);
          for (let i = 0; i < size; i++) plain[i] = (i * 131 + (i >> 9)) & 255;
          const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', plain)))
            .map((b) => b.toString(16).padStart(2, '0')).join('');
          const descriptor = { resourceId: 'r', version: '1.0.0', mimeType: 'audio/mpeg', byteSize: size, sha256: digest };
          const begun = await host.invoke('resource_begin_import', { request: { accountId: 'acc', descriptor } });
          for (let at = 0; at < size; at += begun.chunkSize)
            await host.invokeBytes('resource_append_import', { request: { uploadId: begun.uploadId, bytes: plain.subarray(at, at + begun.chunkSize) } });
          const finished = await host.invoke('resource_finish_import', { request: { uploadId: begun.uploadId } });
          const chunk = await host.invokeBytes('resource_read_chunk', { request: { accountId: 'acc', resourceId: 'r', chunkIndex: 3 } });
          const same = chunk instanceof Uint8Array && chunk.length === 5 && chunk.every((b, i) => b === plain[3 * 1048576 + i]);
          const refusals = await Promise.all([
            host.invokeBytes('resource_append_import', { request: { uploadId: 'f'.repeat(32), bytes: new Uint8Array(3) } }).catch((e) => e),
            host.invokeBytes('resource_read_chunk', { request: { accountId: 'acc', resourceId: 'r', chunkIndex: 9 } }).catch((e) => e),
            host.invokeBytes('resource_append_import', { request: { uploadId: 'u', bytes: new Uint8Array(1048577) } }).catch((e) => e),
          ]);
          return { state: finished.state, chunkCount: finished.chunkCount, same, refusals };
        })().then((r) => done(JSON.stringify(r)), (e) => done(JSON.stringify({ failed: String(e) })));`)) as string,
    );
    expect(outcome).toEqual({
      state: 'valid',
      chunkCount: 4,
      same: true,
      refusals: [
        'la session d’import n’existe pas',
        'le segment demandé n’existe pas',
        'le segment de ressource dépasse la limite IPC',
      ],
    });
  }, 60_000);
});
