import { describe, expect, it } from 'vitest';
import { CANCELLED, createDownloadAdapter, createJobPersistenceAdapter, type DownloadProgress } from './downloads';

const authorisation = {
  accountId: 'acc',
  resourceId: 'r',
  version: '1.0.0',
  mimeType: 'audio/mpeg',
  byteSize: 10,
  sha256: 'a'.repeat(64),
  accessUrl: 'https://storage.example/r?token=t',
};

// A host whose download streams two messages then answers; channels are plain callbacks here.
function fakeHost(answer: (args: any) => Promise<unknown>) {
  const calls: Array<[string, any]> = [];
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    if (cmd === 'download_resource_to_store') {
      const channel = (args as any).onProgress as { onmessage: (m: unknown) => void };
      channel.onmessage({ state: 'downloading', receivedBytes: 0, totalBytes: 10 });
      channel.onmessage({ state: 'verifying', receivedBytes: 10, totalBytes: 10 });
      return answer(args);
    }
    return null;
  };
  return { calls, adapter: createDownloadAdapter(invoke, (onmessage) => ({ onmessage })) };
}

describe('download adapter', () => {
  it('sends the request in field order with its channel and relays progress', async () => {
    const { calls, adapter } = fakeHost(async () => ({ resourceId: 'r', state: 'valid' }));
    const progress: DownloadProgress[] = [];
    await expect(adapter.transfer('job-1', authorisation, (p) => progress.push(p))).resolves.toEqual({ resourceId: 'r', state: 'valid' });
    expect(JSON.stringify(calls[0]![1].request)).toBe(
      JSON.stringify({ transferId: 'job-1', ...authorisation }),
    );
    expect(progress.map((p) => p.state)).toEqual(['downloading', 'verifying']);
  });

  it.each([
    ['a download error object', { code: 'network', message: 'Le transfert réseau a été interrompu.', retryable: true }, { code: 'network', message: 'Le transfert réseau a été interrompu.', retryable: true }],
    ['a plain text', 'invalid args `request`', { code: 'crypto_filesystem', message: 'invalid args `request`', retryable: false }],
    ['anything else', { code: 5 }, { code: 'crypto_filesystem', message: 'Le pipeline natif de téléchargement a échoué.', retryable: false }],
  ])('turns %s into a download failure', async (_label, rejection, expected) => {
    const { adapter } = fakeHost(async () => Promise.reject(rejection));
    await expect(adapter.transfer('job-1', authorisation, () => undefined)).rejects.toEqual(expected);
  });

  it('cancels through the host when aborted, and refuses an already aborted signal', async () => {
    const controller = new AbortController();
    let release: (value: unknown) => void = () => undefined;
    const { calls, adapter } = fakeHost(() => new Promise((_, reject) => (release = reject)));
    const pending = adapter.transfer('job-1', authorisation, () => undefined, controller.signal);
    await Promise.resolve();
    controller.abort();
    expect(calls.map(([cmd]) => cmd)).toContain('download_cancel_transfer');
    expect(calls.at(-1)).toEqual(['download_cancel_transfer', { request: { transferId: 'job-1' } }]);
    release(CANCELLED);
    await expect(pending).rejects.toEqual(CANCELLED);

    const before = calls.length;
    await expect(adapter.transfer('job-2', authorisation, () => undefined, controller.signal)).rejects.toEqual(CANCELLED);
    expect(calls.length).toBe(before);
  });
});

describe('job persistence adapter', () => {
  it('loads and saves the list under its own argument', async () => {
    const calls: Array<[string, unknown]> = [];
    const adapter = createJobPersistenceAdapter(async (cmd, args) => (calls.push([cmd, args]), cmd === 'download_jobs_load' ? [] : null));
    await expect(adapter.load()).resolves.toEqual([]);
    await adapter.save([{ id: 'j' }]);
    expect(calls).toEqual([
      ['download_jobs_load', undefined],
      ['download_jobs_save', { jobs: [{ id: 'j' }] }],
    ]);
  });
});
