import { describe, expect, it } from 'vitest';
import { bytesSource, createResourceStoreAdapter, createWebResourceStore, keptMediaUrl, SOURCE_SHORT_READ, SOURCE_SIZE_MISMATCH } from './resource-store';

function recordingHost(answers: Record<string, (args: any) => unknown>) {
  const calls: Array<[string, any]> = [];
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    if (!answer) throw `command ${cmd} not found`;
    return answer(args);
  };
  return { calls, adapter: createResourceStoreAdapter(invoke) };
}

const descriptor = (byteSize: number) => ({ resourceId: 'r', version: '1.0.0', mimeType: 'audio/mpeg', byteSize, sha256: 'a'.repeat(64) });

describe('resource-store adapter', () => {
  it('imports a source chunk by chunk and returns the finish inspection', async () => {
    const { calls, adapter } = recordingHost({
      resource_begin_import: () => ({ uploadId: 'u1', chunkSize: 4 }),
      resource_append_import: () => null,
      resource_finish_import: () => ({ resourceId: 'r', state: 'valid' }),
    });
    const inspection = await adapter.importResource('acc', descriptor(10), bytesSource(Uint8Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])));
    expect(inspection).toEqual({ resourceId: 'r', state: 'valid' });
    expect(calls.map(([cmd, args]) => [cmd, args.request.bytes ?? null])).toEqual([
      ['resource_begin_import', null],
      ['resource_append_import', [0, 1, 2, 3]],
      ['resource_append_import', [4, 5, 6, 7]],
      ['resource_append_import', [8, 9]],
      ['resource_finish_import', null],
    ]);
    expect(calls[0]![1]).toEqual({ request: { accountId: 'acc', descriptor: descriptor(10) } });
  });

  it.each([
    ['a size that differs from the descriptor', { size: 9, read: async () => new Uint8Array() }, 0],
    ['a size that is not a safe integer', { size: 2 ** 53, read: async () => new Uint8Array() }, 0],
  ])('refuses %s before calling the host', async (_label, source, expectedCalls) => {
    const { calls, adapter } = recordingHost({});
    await expect(adapter.importResource('acc', descriptor(10), source)).rejects.toThrow(SOURCE_SIZE_MISMATCH);
    expect(calls.length).toBe(expectedCalls);
  });

  it('aborts after a failure and rethrows the first one, even when aborting fails', async () => {
    const { calls, adapter } = recordingHost({
      resource_begin_import: () => ({ uploadId: 'u1', chunkSize: 4 }),
      resource_append_import: () => {
        throw 'l’espace disque disponible est insuffisant';
      },
      resource_abort_import: () => {
        throw 'ignored';
      },
    });
    await expect(adapter.importResource('acc', descriptor(6), bytesSource(new Uint8Array(6)))).rejects.toBe(
      'l’espace disque disponible est insuffisant',
    );
    expect(calls.at(-1)).toEqual(['resource_abort_import', { request: { uploadId: 'u1' } }]);

    const short = recordingHost({ resource_begin_import: () => ({ uploadId: 'u2', chunkSize: 4 }), resource_abort_import: () => null });
    const lying = { size: 6, read: async () => new Uint8Array(2) };
    await expect(short.adapter.importResource('acc', descriptor(6), lying)).rejects.toThrow(SOURCE_SHORT_READ);
    expect(short.calls.map(([cmd]) => cmd)).toEqual(['resource_begin_import', 'resource_abort_import']);
  });

  it('sends and receives raw bytes through the byte door when the host has one', async () => {
    const calls: Array<[string, any]> = [];
    const invoke = async (cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      return cmd === 'resource_begin_import' ? { uploadId: 'u1', chunkSize: 4 } : { state: 'valid' };
    };
    const invokeBytes = async (cmd: string, args?: Record<string, unknown>) => {
      calls.push([`bytes:${cmd}`, args]);
      return cmd === 'resource_read_chunk' ? Uint8Array.from([9, 8]) : null;
    };
    const adapter = createResourceStoreAdapter(invoke, invokeBytes);
    await adapter.importResource('acc', descriptor(5), bytesSource(Uint8Array.from([1, 2, 3, 4, 5])));
    const appended = calls.filter(([cmd]) => cmd === 'bytes:resource_append_import').map(([, args]) => args.request.bytes);
    expect(appended.every((bytes) => bytes instanceof Uint8Array)).toBe(true);
    expect(appended.map((bytes) => Array.from(bytes as Uint8Array))).toEqual([[1, 2, 3, 4], [5]]);
    expect(Array.from(await adapter.readChunk('acc', 'r', 0))).toEqual([9, 8]);
  });

  it('hands chunks back as byte arrays', async () => {
    const { calls, adapter } = recordingHost({ resource_read_chunk: () => [1, 2, 255] });
    const chunk = await adapter.readChunk('acc', 'r', 3);
    expect(chunk).toBeInstanceOf(Uint8Array);
    expect(Array.from(chunk)).toEqual([1, 2, 255]);
    expect(calls[0]).toEqual(['resource_read_chunk', { request: { accountId: 'acc', resourceId: 'r', chunkIndex: 3 } }]);
  });
});

describe('web resource store', () => {
  it('reports every resource absent and refuses reads and imports', async () => {
    const store = createWebResourceStore();
    const absent = { resourceId: 'r', version: null, mimeType: null, byteSize: null, sha256: null, state: 'absent', chunkSize: null, chunkCount: null };
    expect([await store.inspect('acc', 'r'), await store.verify('acc', 'r')]).toEqual([absent, absent]);
    const refusal = 'Le stockage local chiffré des ressources est réservé à l’application Desktop.';
    await expect(store.readChunk('acc', 'r', 0)).rejects.toThrow(refusal);
    await expect(store.importResource('acc', descriptor(1), bytesSource(Uint8Array.from([1])))).rejects.toThrow(refusal);
  });
});

describe('kept media', () => {
  it.each([
    ['valid', 'http://127.0.0.1:4000/s/acc/r', ['resource_inspect', 'resource_media_url']],
    ['corrupt', null, ['resource_inspect']],
    ['absent', null, ['resource_inspect']],
  ])('a %s copy plays from %j', async (state, url, commands) => {
    const { calls, adapter } = recordingHost({
      resource_inspect: () => ({ resourceId: 'r', state }),
      resource_media_url: () => 'http://127.0.0.1:4000/s/acc/r',
    });
    expect(await keptMediaUrl(adapter)('acc', 'r')).toBe(url);
    expect(calls.map(([cmd]) => cmd)).toEqual(commands);
    expect(calls[0]![1]).toEqual({ request: { accountId: 'acc', resourceId: 'r' } });
  });
});
