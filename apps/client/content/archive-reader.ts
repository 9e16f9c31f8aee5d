// Opening an archive and reading its entries away from the page: the file is read and hashed, the
// directory read and the entries inflated and hashed in a worker, so that a hostile or simply large
// archive never freezes the window. The page gets the archive as a Blob and large entries back as
// Blobs, which cross between threads (and into the indexed database) without their bytes being
// copied on the page. Where no worker can run (tests under Node, or a worker that fails to start) the
// same work is done in the calling thread. Refusals arrive as `ZipRefusal`s whichever way the work
// was done. The same worker also hashes a file that is no archive (a PDF), for the same reason.

import { sha256Hex } from './sha256';
import { inflateZipEntry, readZipDirectory, ZipRefusal, type ZipEntry, type ZipLimits, type ZipRefusalReason } from './zip-archive';

/** An entry kept as a Blob of the asked type, with the SHA-256 of its bytes in hex. */
export interface PackedEntry {
  data: Blob;
  sha256: string;
}

export interface OpenedArchive {
  /** File entries, in directory order. */
  readonly entries: readonly ZipEntry[];
  /** The SHA-256 of the whole archive, in hex. */
  readonly sha256: string;
  /** The named entries' bytes; the first refusal rejects the whole read. */
  read(names: readonly string[]): Promise<Map<string, Uint8Array>>;
  /** The named entries as Blobs of the given types; the first refusal rejects the whole read. */
  pack(wanted: readonly { name: string; type: string }[]): Promise<Map<string, PackedEntry>>;
  /** Lets the archive's memory go; reads after it fail. */
  close(): void;
}

/** Opens an archive file. */
export type ArchiveReader = (source: Blob, limits: ZipLimits) => Promise<OpenedArchive>;

/** The SHA-256 of a whole file, in hex. */
export type FileDigest = (source: Blob) => Promise<string>;

function entriesByName(entries: readonly ZipEntry[], names: readonly string[]): ZipEntry[] {
  const byName = new Map<string, ZipEntry>();
  for (const entry of entries) if (!byName.has(entry.name)) byName.set(entry.name, entry);
  return names.map((name) => {
    const entry = byName.get(name);
    if (entry === undefined) throw new ZipRefusal('damaged', name);
    return entry;
  });
}

/** The work's result, a refusal turned into an Error carrying the importer's own message for it. */
export async function refusedWith<T>(work: Promise<T>, message: (refusal: ZipRefusal) => string): Promise<T> {
  try {
    return await work;
  } catch (error) {
    throw error instanceof ZipRefusal ? new Error(message(error), { cause: error }) : error;
  }
}

// In the web view a worker's reads of a file and the Blobs it makes pass through the page's thread,
// which copies their bytes there: read in slices and built from pieces, one task apart, a large
// archive costs the page many short tasks instead of a few long ones.
const READ_SLICE_BYTES = 1024 * 1024;
const BLOB_PIECE_BYTES = 512 * 1024;
const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

async function bytesInSlices(source: Blob): Promise<Uint8Array> {
  const bytes = new Uint8Array(source.size);
  for (let at = 0; at < source.size; at += READ_SLICE_BYTES) bytes.set(new Uint8Array(await source.slice(at, at + READ_SLICE_BYTES).arrayBuffer()), at);
  return bytes;
}

async function blobInPieces(data: Uint8Array, type: string): Promise<Blob> {
  const pieces: Blob[] = [];
  for (let at = 0; at < data.length; at += BLOB_PIECE_BYTES) {
    if (at > 0) await nextTask();
    pieces.push(new Blob([data.subarray(at, at + BLOB_PIECE_BYTES) as Uint8Array<ArrayBuffer>]));
  }
  return new Blob(pieces, { type });
}

/** The work itself, wherever it runs. */
export async function openInThread(source: Blob, limits: ZipLimits): Promise<OpenedArchive> {
  const bytes = await bytesInSlices(source);
  const sha256 = await sha256Hex(bytes);
  let archive: Uint8Array | null = bytes;
  const entries = readZipDirectory(bytes, limits);
  const inflated = (entry: ZipEntry): Uint8Array => {
    if (archive === null) throw new ZipRefusal('damaged');
    return inflateZipEntry(archive, entry);
  };
  return {
    entries,
    sha256,
    async read(names) {
      return new Map(entriesByName(entries, names).map((entry) => [entry.name, inflated(entry)]));
    },
    async pack(wanted) {
      const chosen = entriesByName(entries, wanted.map(({ name }) => name));
      const packed = new Map<string, PackedEntry>();
      // One entry at a time, so that only one inflated copy is held beside the Blobs.
      for (const [at, entry] of chosen.entries()) {
        const data = inflated(entry);
        packed.set(entry.name, { data: await blobInPieces(data, wanted[at]?.type ?? ''), sha256: await sha256Hex(data) });
      }
      return packed;
    },
    close() {
      archive = null;
    },
  };
}

export const inThreadArchiveReader: ArchiveReader = openInThread;

export const inThreadDigest: FileDigest = async (source) => sha256Hex(await bytesInSlices(source));

// ---------------------------------------------------------------------------------------------
// The messages between the page and the worker.

export type ArchiveRequest =
  | { id: number; op: 'open'; source: Blob; limits: ZipLimits }
  | { id: number; op: 'read'; names: string[] }
  | { id: number; op: 'pack'; wanted: { name: string; type: string }[] }
  | { id: number; op: 'digest'; source: Blob };

export type ArchiveReply =
  | { id: number; ok: true; entries: ZipEntry[]; sha256: string }
  | { id: number; ok: true; files: [string, Uint8Array][] }
  | { id: number; ok: true; packed: [string, PackedEntry][] }
  | { id: number; ok: true; digest: string }
  | { id: number; ok: false; reason: ZipRefusalReason; entry: string };

/** The worker's side: one archive per worker, opened by the first request, or one file hashed. */
export function archiveWorkerHandler(): (request: ArchiveRequest) => Promise<{ reply: ArchiveReply; transfer: ArrayBuffer[] }> {
  let opened: OpenedArchive | null = null;
  return async (request) => {
    try {
      if (request.op === 'open') {
        opened = await openInThread(request.source, request.limits);
        return { reply: { id: request.id, ok: true, entries: [...opened.entries], sha256: opened.sha256 }, transfer: [] };
      }
      if (request.op === 'digest') return { reply: { id: request.id, ok: true, digest: await inThreadDigest(request.source) }, transfer: [] };
      if (opened === null) throw new ZipRefusal('damaged');
      if (request.op === 'pack') return { reply: { id: request.id, ok: true, packed: [...(await opened.pack(request.wanted))] }, transfer: [] };
      const files = [...(await opened.read(request.names))];
      return { reply: { id: request.id, ok: true, files }, transfer: files.map(([, data]) => data.buffer as ArrayBuffer) };
    } catch (error) {
      const refusal = error instanceof ZipRefusal ? error : new ZipRefusal('damaged');
      return { reply: { id: request.id, ok: false, reason: refusal.reason, entry: refusal.entry }, transfer: [] };
    }
  };
}

/** What the page needs of a worker; the browser's `Worker` fits. */
export interface ArchiveWorkerPort {
  postMessage(message: ArchiveRequest, transfer: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<ArchiveReply>) => void): void;
  addEventListener(type: 'error', listener: (event: Event) => void): void;
  terminate(): void;
}

class WorkerUnavailable extends Error {}

type RequestBody = ArchiveRequest extends infer R ? (R extends ArchiveRequest ? Omit<R, 'id'> : never) : never;

function workerSession(port: ArchiveWorkerPort) {
  let nextId = 0;
  const pending = new Map<number, { resolve: (reply: ArchiveReply) => void; reject: (error: Error) => void }>();
  port.addEventListener('message', (event) => {
    const waiting = pending.get(event.data.id);
    pending.delete(event.data.id);
    waiting?.resolve(event.data);
  });
  port.addEventListener('error', () => {
    for (const waiting of pending.values()) waiting.reject(new WorkerUnavailable('archive worker failed'));
    pending.clear();
  });
  return async (request: RequestBody, transfer: Transferable[] = []): Promise<ArchiveReply> => {
    const id = (nextId += 1);
    const reply = new Promise<ArchiveReply>((resolve, reject) => pending.set(id, { resolve, reject }));
    port.postMessage({ ...request, id } as ArchiveRequest, transfer);
    const answer = await reply;
    if (!answer.ok) throw new ZipRefusal(answer.reason, answer.entry);
    return answer;
  };
}

/**
 * A reader that does the work in a worker from `startWorker`, one per archive. A worker that cannot
 * start (or dies) before the directory is read leaves the work to the calling thread.
 */
export function workerArchiveReader(startWorker: () => ArchiveWorkerPort): ArchiveReader {
  return async (source, limits) => {
    let port: ArchiveWorkerPort;
    try {
      port = startWorker();
    } catch {
      return openInThread(source, limits);
    }
    const ask = workerSession(port);
    let opened: { entries: ZipEntry[]; sha256: string };
    try {
      const reply = await ask({ op: 'open', source, limits });
      opened = 'entries' in reply ? reply : { entries: [], sha256: '' };
    } catch (error) {
      port.terminate();
      if (error instanceof WorkerUnavailable) return openInThread(source, limits);
      throw error;
    }
    return {
      entries: opened.entries,
      sha256: opened.sha256,
      async read(names) {
        const reply = await ask({ op: 'read', names: [...names] });
        return new Map('files' in reply ? reply.files : []);
      },
      async pack(wanted) {
        const reply = await ask({ op: 'pack', wanted: wanted.map(({ name, type }) => ({ name, type })) });
        return new Map('packed' in reply ? reply.packed : []);
      },
      close: () => port.terminate(),
    };
  };
}

/** A digest computed in a worker from `startWorker`, or in the calling thread when none can run. */
export function workerDigest(startWorker: () => ArchiveWorkerPort): FileDigest {
  return async (source) => {
    let port: ArchiveWorkerPort;
    try {
      port = startWorker();
    } catch {
      return inThreadDigest(source);
    }
    try {
      const reply = await workerSession(port)({ op: 'digest', source });
      return 'digest' in reply ? reply.digest : '';
    } catch (error) {
      if (error instanceof WorkerUnavailable) return inThreadDigest(source);
      throw error;
    } finally {
      port.terminate();
    }
  };
}

/** The page's worker, built by the bundler from `archive.worker.ts`. */
function startArchiveWorker(): ArchiveWorkerPort {
  return new Worker(new URL('./archive.worker.ts', import.meta.url), { type: 'module', name: 'archive-reader' }) as unknown as ArchiveWorkerPort;
}

/** A worker in the page; the calling thread where there is no `Worker` (Node). */
export const defaultArchiveReader: ArchiveReader = typeof Worker === 'function' ? workerArchiveReader(startArchiveWorker) : inThreadArchiveReader;
export const defaultDigest: FileDigest = typeof Worker === 'function' ? workerDigest(startArchiveWorker) : inThreadDigest;
