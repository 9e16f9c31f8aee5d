// The client's door to the encrypted resource store of the desktop host: inspection,
// verification, removal, reading one chunk, and importing a local source chunk by chunk.

import type { HostBridge } from './runtime';

export interface ResourceImportDescriptor {
  resourceId: string;
  version: string;
  mimeType: string;
  byteSize: number;
  sha256: string;
}

export type ResourceState = 'absent' | 'incomplete' | 'corrupt' | 'valid';

export interface ResourceInspection {
  resourceId: string;
  version: string | null;
  mimeType: string | null;
  byteSize: number | null;
  sha256: string | null;
  state: ResourceState;
  chunkSize: number | null;
  chunkCount: number | null;
}

// Where imported bytes come from: a file the member picked, a blob, bytes in memory.
export interface ResourceSource {
  size: number;
  read(offset: number, length: number): Promise<Uint8Array>;
}

export const SOURCE_SIZE_MISMATCH = 'La taille de la source locale ne correspond pas aux métadonnées attendues.';
export const SOURCE_SHORT_READ = 'La source locale n’a pas fourni le segment demandé.';

export function blobSource(blob: Blob): ResourceSource {
  return {
    size: blob.size,
    read: async (offset, length) => new Uint8Array(await blob.slice(offset, offset + length).arrayBuffer()),
  };
}

export function bytesSource(bytes: Uint8Array): ResourceSource {
  return { size: bytes.byteLength, read: async (offset, length) => bytes.subarray(offset, offset + length) };
}

type Invoke = HostBridge['invoke'];
// The desktop bridge's door for commands that carry bytes: a Uint8Array argument travels raw
// and a byte answer comes back as a Uint8Array.
export type InvokeBytes = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export function createResourceStoreAdapter(invoke: Invoke, invokeBytes?: InvokeBytes) {
  const identity = (accountId: string, resourceId: string) => ({ request: { accountId, resourceId } });
  return {
    inspect: (accountId: string, resourceId: string) =>
      invoke('resource_inspect', identity(accountId, resourceId)) as Promise<ResourceInspection>,
    verify: (accountId: string, resourceId: string) =>
      invoke('resource_verify', identity(accountId, resourceId)) as Promise<ResourceInspection>,
    /** The address the window's media elements play the stored copy from. */
    mediaUrl: (accountId: string, resourceId: string) => invoke('resource_media_url', identity(accountId, resourceId)) as Promise<string>,
    remove: async (accountId: string, resourceId: string): Promise<void> => {
      await invoke('resource_remove', identity(accountId, resourceId));
    },
    readChunk: async (accountId: string, resourceId: string, chunkIndex: number): Promise<Uint8Array> => {
      const args = { request: { accountId, resourceId, chunkIndex } };
      const answer = await (invokeBytes ?? invoke)('resource_read_chunk', args);
      return answer instanceof Uint8Array ? answer : Uint8Array.from(answer as ArrayLike<number>);
    },
    async importResource(
      accountId: string,
      descriptor: ResourceImportDescriptor,
      source: ResourceSource,
    ): Promise<ResourceInspection> {
      if (!Number.isSafeInteger(source.size) || source.size < 0 || source.size !== descriptor.byteSize) {
        throw new Error(SOURCE_SIZE_MISMATCH);
      }
      const begun = (await invoke('resource_begin_import', { request: { accountId, descriptor } })) as {
        uploadId: string;
        chunkSize: number;
      };
      try {
        for (let offset = 0; offset < source.size; offset += begun.chunkSize) {
          const length = Math.min(begun.chunkSize, source.size - offset);
          const bytes = await source.read(offset, length);
          if (bytes.byteLength !== length) throw new Error(SOURCE_SHORT_READ);
          if (invokeBytes) await invokeBytes('resource_append_import', { request: { uploadId: begun.uploadId, bytes } });
          else await invoke('resource_append_import', { request: { uploadId: begun.uploadId, bytes: Array.from(bytes) } });
        }
        return (await invoke('resource_finish_import', { request: { uploadId: begun.uploadId } })) as ResourceInspection;
      } catch (failure) {
        await invoke('resource_abort_import', { request: { uploadId: begun.uploadId } }).catch(() => undefined);
        throw failure;
      }
    },
  };
}

export type ResourceStoreAdapter = ReturnType<typeof createResourceStoreAdapter>;

export const WEB_RESOURCE_STORE = 'Le stockage local chiffré des ressources est réservé à l’application Desktop.';

/** What the store says of a resource it holds no copy of. */
export function absentResource(resourceId: string): ResourceInspection {
  return { resourceId, version: null, mimeType: null, byteSize: null, sha256: null, state: 'absent', chunkSize: null, chunkCount: null };
}

/** Outside the desktop there is no encrypted store: nothing is ever kept, so nothing can be read or imported. */
export function createWebResourceStore(): ResourceStoreAdapter {
  const absent = async (_accountId: string, resourceId: string) => absentResource(resourceId);
  const refuse = async (): Promise<never> => {
    throw new Error(WEB_RESOURCE_STORE);
  };
  return { inspect: absent, verify: absent, mediaUrl: refuse, remove: async () => undefined, readChunk: refuse, importResource: refuse };
}

/** Where a copy kept valid on this device plays from; null when the store holds no valid copy. */
export function keptMediaUrl(store: Pick<ResourceStoreAdapter, 'inspect' | 'mediaUrl'>) {
  return async (accountId: string, resourceId: string): Promise<string | null> =>
    (await store.inspect(accountId, resourceId)).state === 'valid' ? store.mediaUrl(accountId, resourceId) : null;
}
