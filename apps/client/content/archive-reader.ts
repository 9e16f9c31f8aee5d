// Opening an archive and reading its entries away from the page: the directory is read and the
// entries inflated in a worker, so that a hostile or simply large archive never freezes the window.
// Where no worker can run (tests under Node, or a worker that fails to start) the same work is done
// in the calling thread. Refusals arrive as `ZipRefusal`s whichever way the work was done.

import { inflateZipEntry, readZipDirectory, ZipRefusal, type ZipEntry, type ZipLimits, type ZipRefusalReason } from './zip-archive';

export interface OpenedArchive {
  /** File entries, in directory order. */
  readonly entries: readonly ZipEntry[];
  /** The named entries' bytes; the first refusal rejects the whole read. */
  read(names: readonly string[]): Promise<Map<string, Uint8Array>>;
  /** Lets the archive's memory go; reads after it fail. */
  close(): void;
}

/** Opens archive bytes, which the caller leaves unchanged until the archive is closed. */
export type ArchiveReader = (bytes: Uint8Array, limits: ZipLimits) => Promise<OpenedArchive>;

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

/** The work itself, wherever it runs. */
export function openInThread(bytes: Uint8Array, limits: ZipLimits): OpenedArchive {
  let archive: Uint8Array | null = bytes;
  const entries = readZipDirectory(bytes, limits);
  return {
    entries,
    async read(names) {
      if (archive === null) throw new ZipRefusal('damaged');
      const open = archive;
      return new Map(entriesByName(entries, names).map((entry) => [entry.name, inflateZipEntry(open, entry)]));
    },
    close() {
      archive = null;
    },
  };
}

export const inThreadArchiveReader: ArchiveReader = async (bytes, limits) => openInThread(bytes, limits);

// ---------------------------------------------------------------------------------------------
// The messages between the page and the worker.

export type ArchiveRequest = { id: number; op: 'open'; bytes: Uint8Array; limits: ZipLimits } | { id: number; op: 'read'; names: string[] };

export type ArchiveReply =
  | { id: number; ok: true; entries: ZipEntry[] }
  | { id: number; ok: true; files: [string, Uint8Array][] }
  | { id: number; ok: false; reason: ZipRefusalReason; entry: string };

/** The worker's side: one archive per worker, opened by the first request. */
export function archiveWorkerHandler(): (request: ArchiveRequest) => Promise<{ reply: ArchiveReply; transfer: ArrayBuffer[] }> {
  let opened: OpenedArchive | null = null;
  return async (request) => {
    try {
      if (request.op === 'open') {
        opened = openInThread(request.bytes, request.limits);
        return { reply: { id: request.id, ok: true, entries: [...opened.entries] }, transfer: [] };
      }
      if (opened === null) throw new ZipRefusal('damaged');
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
  return async (bytes, limits) => {
    let port: ArchiveWorkerPort;
    try {
      port = startWorker();
    } catch {
      return openInThread(bytes, limits);
    }
    const ask = workerSession(port);
    let entries: ZipEntry[];
    try {
      // A copy goes to the worker, so that the caller's bytes stay usable should the worker fail.
      const reply = await ask({ op: 'open', bytes, limits });
      entries = 'entries' in reply ? reply.entries : [];
    } catch (error) {
      port.terminate();
      if (error instanceof WorkerUnavailable) return openInThread(bytes, limits);
      throw error;
    }
    return {
      entries,
      async read(names) {
        const reply = await ask({ op: 'read', names: [...names] });
        return new Map('files' in reply ? reply.files : []);
      },
      close: () => port.terminate(),
    };
  };
}

/** The page's worker, built by the bundler from `archive.worker.ts`. */
function startArchiveWorker(): ArchiveWorkerPort {
  return new Worker(new URL('./archive.worker.ts', import.meta.url), { type: 'module', name: 'archive-reader' }) as unknown as ArchiveWorkerPort;
}

/** A worker in the page; the calling thread where there is no `Worker` (Node). */
export const defaultArchiveReader: ArchiveReader = typeof Worker === 'function' ? workerArchiveReader(startArchiveWorker) : inThreadArchiveReader;
