// The client's door to the host's download engine and to the saved job list.

import type { HostBridge } from './runtime';
import type { ResourceInspection } from './resource-store';

export interface DownloadFailure {
  code: string;
  message: string;
  retryable: boolean;
}

export interface DownloadProgress {
  state: 'downloading' | 'verifying';
  receivedBytes: number;
  totalBytes: number;
}

// What the scheduler obtained from the backend for one attempt.
export interface DownloadAuthorisation {
  accountId: string;
  resourceId: string;
  version: string;
  mimeType: string;
  byteSize: number;
  sha256: string;
  accessUrl: string;
}

type Invoke = HostBridge['invoke'];
// The host bridge's channel: an object the host sends ordered messages to while a command runs.
export type CreateChannel = (onmessage: (message: unknown) => void) => unknown;

export const CANCELLED: DownloadFailure = { code: 'cancelled', message: 'Téléchargement annulé.', retryable: false };
const PIPELINE_FAILED = 'Le pipeline natif de téléchargement a échoué.';

function isDownloadFailure(value: unknown): value is DownloadFailure {
  if (typeof value !== 'object' || value === null) return false;
  const candidate = value as Record<string, unknown>;
  return typeof candidate.code === 'string' && typeof candidate.message === 'string' && typeof candidate.retryable === 'boolean';
}

export function toDownloadFailure(rejection: unknown): DownloadFailure {
  if (isDownloadFailure(rejection)) return rejection;
  return { code: 'crypto_filesystem', message: typeof rejection === 'string' ? rejection : PIPELINE_FAILED, retryable: false };
}

export function createDownloadAdapter(invoke: Invoke, createChannel: CreateChannel) {
  return {
    async transfer(
      transferId: string,
      authorisation: DownloadAuthorisation,
      onProgress: (progress: DownloadProgress) => void,
      signal?: AbortSignal,
    ): Promise<ResourceInspection> {
      if (signal?.aborted) throw { ...CANCELLED };
      const channel = createChannel((message) => onProgress(message as DownloadProgress));
      const onAbort = () => {
        invoke('download_cancel_transfer', { request: { transferId } }).catch(() => undefined);
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      try {
        const { accountId, resourceId, version, mimeType, byteSize, sha256, accessUrl } = authorisation;
        return (await invoke('download_resource_to_store', {
          request: { transferId, accountId, resourceId, version, mimeType, byteSize, sha256, accessUrl },
          onProgress: channel,
        })) as ResourceInspection;
      } catch (rejection) {
        throw toDownloadFailure(rejection);
      } finally {
        signal?.removeEventListener('abort', onAbort);
      }
    },
  };
}

// The scheduler's saved job list (opaque to the host).
export function createJobPersistenceAdapter(invoke: Invoke) {
  return {
    load: () => invoke('download_jobs_load') as Promise<unknown[]>,
    save: async (jobs: unknown[]): Promise<void> => {
      await invoke('download_jobs_save', { jobs });
    },
  };
}
