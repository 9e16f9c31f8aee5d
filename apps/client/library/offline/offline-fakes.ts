// Test doubles for the host's download door, resource store and job file, driven by hand.

import type { DownloadAuthorisation, DownloadProgress } from '../../host/downloads';
import { absentResource, type ResourceInspection } from '../../host/resource-store';
import { DownloadFailure } from './offline-rules';
import { createDownloadScheduler, type SchedulerDeps } from './scheduler';

export interface PendingTransfer {
  jobId: string;
  authorisation: DownloadAuthorisation;
  signal: AbortSignal;
  progress(progress: DownloadProgress): void;
  succeed(): void;
  fail(error: unknown): void;
}

/** Lets every pending promise callback run. */
export const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

export const absent = absentResource;

export const validCopy = (resourceId: string, version = '1.0.0', sha256 = `sha-${resourceId}`): ResourceInspection => ({
  resourceId,
  version,
  mimeType: 'audio/mpeg',
  byteSize: 10,
  sha256,
  state: 'valid',
  chunkSize: 10,
  chunkCount: 1,
});

export function createFakeDownloads(options: { saved?: unknown[]; versions?: Record<string, string> } = {}) {
  const copies = new Map<string, ResourceInspection>(); // `${account}/${resource}`
  const pending: PendingTransfer[] = [];
  const saves: unknown[][] = [];
  const removed: string[] = [];
  const key = (accountId: string, resourceId: string) => `${accountId}/${resourceId}`;
  let saveFailure: string | null = null;
  let ids = 0;
  let clock = 0;

  const authorize = async (accountId: string, resourceId: string): Promise<DownloadAuthorisation> => {
    if (resourceId.startsWith('forbidden')) throw new DownloadFailure('permission_denied', 'Cette ressource ne peut pas être téléchargée.', false);
    return { accountId, resourceId, version: options.versions?.[resourceId] ?? '1.0.0', mimeType: 'audio/mpeg', byteSize: 10, sha256: `sha-${resourceId}`, accessUrl: 'https://x' };
  };

  const deps: SchedulerDeps = {
    authorize,
    transfer: (jobId, authorisation, onProgress, signal) =>
      new Promise<ResourceInspection>((resolve, reject) => {
        pending.push({
          jobId,
          authorisation,
          signal,
          progress: onProgress,
          succeed: () => {
            const copy = validCopy(authorisation.resourceId, authorisation.version);
            copies.set(key(authorisation.accountId, authorisation.resourceId), copy);
            resolve(copy);
          },
          fail: reject,
        });
      }),
    store: {
      inspect: async (accountId, resourceId) => copies.get(key(accountId, resourceId)) ?? absent(resourceId),
      remove: async (accountId, resourceId) => {
        // A copy must never be deleted while a transfer still writes it.
        if (pending.some((transfer) => transfer.authorisation.resourceId === resourceId))
          throw new Error('copy removed during a transfer');
        removed.push(resourceId);
        copies.delete(key(accountId, resourceId));
      },
    },
    persistence: {
      load: async () => options.saved ?? [],
      save: async (jobs) => {
        if (saveFailure) throw saveFailure;
        saves.push(JSON.parse(JSON.stringify(jobs)));
      },
    },
    sleep: async () => undefined,
    now: () => `2026-12-13T10:00:${String(clock++).padStart(2, '0')}.000Z`,
    newId: () => `job-${++ids}`,
  };

  /** The oldest unanswered transfer of a resource, removed from the waiting list. */
  const take = (resourceId: string) => {
    const index = pending.findIndex((transfer) => transfer.authorisation.resourceId === resourceId);
    if (index < 0) throw new Error(`no transfer for ${resourceId}`);
    return pending.splice(index, 1)[0] as PendingTransfer;
  };

  return {
    deps,
    copies,
    pending,
    saves,
    removed,
    take,
    key,
    failSaves: (message: string | null) => (saveFailure = message),
    scheduler: (over: Partial<SchedulerDeps> = {}) => createDownloadScheduler({ ...deps, ...over }),
  };
}
