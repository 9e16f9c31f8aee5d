import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { archiveWorkerHandler, workerArchiveReader, workerDigest, type ArchiveReply, type ArchiveRequest, type ArchiveWorkerPort } from './archive-reader';
import { sha256Hex } from './sha256';
import { ZipRefusal } from './zip-archive';

const encoder = new TextEncoder();
const limits = { maxFiles: 10 };

/** A worker port whose other end is the worker's handler in this thread, or one that fails to start. */
function port(options: { fails?: boolean } = {}): ArchiveWorkerPort & { terminated: boolean } {
  const handle = archiveWorkerHandler();
  const listeners: Record<string, ((event: never) => void)[]> = { message: [], error: [] };
  return {
    terminated: false,
    postMessage(message: ArchiveRequest) {
      if (options.fails) return void setTimeout(() => listeners.error?.forEach((listener) => listener(new Event('error') as never)));
      void handle(structuredClone(message)).then(({ reply }) => listeners.message?.forEach((listener) => listener({ data: reply as ArchiveReply } as never)));
    },
    addEventListener(type: string, listener: (event: never) => void) {
      listeners[type]?.push(listener);
    },
    terminate() {
      this.terminated = true;
    },
  };
}

describe('the archive reader behind a worker', () => {
  const archive = zipSync({ 'a/page.html': encoder.encode('<p>oṃ</p>'), 'img.png': new Uint8Array([1, 2, 3]) });
  const file = new Blob([archive]);
  const image = { name: 'img.png', type: 'image/png' };

  it('lists, hashes, reads and packs entries through the worker, and refusals cross as refusals', async () => {
    const worker = port();
    const opened = await workerArchiveReader(() => worker)(file, limits);
    expect(opened.entries.map((entry) => [entry.name, entry.size])).toEqual([['a/page.html', 11], ['img.png', 3]]);
    expect(opened.sha256).toBe(await sha256Hex(archive));
    expect([...(await opened.read(['img.png']))]).toEqual([['img.png', new Uint8Array([1, 2, 3])]]);
    const packed = (await opened.pack([image])).get('img.png');
    expect([packed?.data.type, packed?.sha256]).toEqual(['image/png', await sha256Hex(new Uint8Array([1, 2, 3]))]);
    expect(new Uint8Array((await packed?.data.arrayBuffer()) ?? [])).toEqual(new Uint8Array([1, 2, 3]));
    await expect(opened.read(['absent.png'])).rejects.toEqual(new ZipRefusal('damaged', 'absent.png'));
    await expect(opened.pack([image, { name: 'absent.png', type: 'image/png' }])).rejects.toEqual(new ZipRefusal('damaged', 'absent.png'));
    opened.close();
    expect(worker.terminated).toBe(true);
    await expect(workerArchiveReader(port)(new Blob(['PK not really']), limits)).rejects.toBeInstanceOf(ZipRefusal);
  });

  it('reads, hashes and packs an archive larger than the slices it is read in and the pieces its Blobs are built from', async () => {
    const large = new Uint8Array(1_600_000).map((_, i) => (i * 2654435761) >>> 24);
    const stored = zipSync({ 'large.png': large }, { level: 0 });
    const opened = await workerArchiveReader(port)(new Blob([stored]), limits);
    expect(opened.sha256).toBe(await sha256Hex(stored));
    const entry = (await opened.pack([{ name: 'large.png', type: 'image/png' }])).get('large.png');
    expect([entry?.data.size, entry?.data.type, entry?.sha256]).toEqual([large.length, 'image/png', await sha256Hex(large)]);
    expect(await sha256Hex(new Uint8Array((await entry?.data.arrayBuffer()) ?? []))).toBe(await sha256Hex(large));
  });

  it('hashes a file that is no archive in a worker of its own, and lets the worker go', async () => {
    const worker = port();
    const pdf = new TextEncoder().encode('%PDF-1.7');
    expect(await workerDigest(() => worker)(new Blob([pdf]))).toBe(await sha256Hex(pdf));
    expect(worker.terminated).toBe(true);
  });

  it('does the work in the calling thread when the worker cannot start', async () => {
    for (const start of [() => port({ fails: true }), (): ArchiveWorkerPort => { throw new Error('no worker here'); }]) {
      const opened = await workerArchiveReader(start)(file, limits);
      expect(opened.sha256).toBe(await sha256Hex(archive));
      expect((await opened.read(['a/page.html'])).get('a/page.html')).toEqual(encoder.encode('<p>oṃ</p>'));
      expect((await opened.pack([image])).get('img.png')?.data.size).toBe(3);
      expect(await workerDigest(start)(file)).toBe(await sha256Hex(archive));
    }
  });
});
