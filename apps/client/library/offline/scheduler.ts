// The download scheduler: one job per account and resource, at most `concurrency` runs at once,
// automatic retries of retryable failures, and the whole job list saved on every state change.
// The transfers, the encrypted copies and the jobs file belong to the host.

import type { DownloadAuthorisation, DownloadProgress } from '../../host/downloads';
import type { ResourceInspection } from '../../host/resource-store';
import {
  DownloadFailure,
  MESSAGES,
  SCHEDULER_DEFAULTS,
  isTerminal,
  normaliseError,
  percentOf,
  queuedJob,
  restoreJobs,
  retryDelay,
  toSavedJob,
  type DownloadJob,
} from './offline-rules';

export interface SchedulerDeps {
  authorize(accountId: string, resourceId: string): Promise<DownloadAuthorisation>;
  transfer(jobId: string, authorisation: DownloadAuthorisation, onProgress: (progress: DownloadProgress) => void, signal: AbortSignal): Promise<ResourceInspection>;
  store: {
    inspect(accountId: string, resourceId: string): Promise<ResourceInspection>;
    remove(accountId: string, resourceId: string): Promise<void>;
  };
  persistence: { load(): Promise<unknown[]>; save(jobs: unknown[]): Promise<void> };
  concurrency?: number;
  automaticRetries?: number;
  /** The pause before a retry; tests pass one that resolves at once. */
  sleep?: (ms: number) => Promise<void>;
  now?: () => string;
  newId?: () => string;
}

export interface DownloadScheduler {
  enqueue(accountId: string, resourceId: string): Promise<DownloadJob>;
  list(accountId: string): Promise<DownloadJob[]>;
  get(accountId: string, jobId: string): Promise<DownloadJob | null>;
  retry(accountId: string, jobId: string): Promise<DownloadJob>;
  cancel(accountId: string, jobId: string): Promise<DownloadJob>;
  removeLocal(accountId: string, resourceId: string): Promise<void>;
  reconcile(accountId: string): Promise<DownloadJob[]>;
  subscribe(listener: (job: DownloadJob) => void): () => void;
  /** Resolves when no run is left (for tests and orderly shutdowns). */
  idle(): Promise<void>;
}

const copy = (job: DownloadJob): DownloadJob => ({ ...job, error: job.error && { ...job.error } });

export function createDownloadScheduler(deps: SchedulerDeps): DownloadScheduler {
  const concurrency = Math.max(1, deps.concurrency ?? SCHEDULER_DEFAULTS.concurrency);
  const automaticRetries = Math.max(0, deps.automaticRetries ?? SCHEDULER_DEFAULTS.automaticRetries);
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const now = deps.now ?? (() => new Date().toISOString());
  const newId = deps.newId ?? (() => globalThis.crypto.randomUUID());

  // Jobs in the order they were first created or restored: a reused job keeps its place.
  const jobs: DownloadJob[] = [];
  const active = new Set<string>(); // job ids queued, pausing or running
  const runs = new Map<string, { abort: AbortController; ended: Promise<void> }>();
  const listeners = new Set<(job: DownloadJob) => void>();
  const idleWaiters: (() => void)[] = [];

  const notify = (job: DownloadJob) => {
    for (const listener of [...listeners]) listener(copy(job));
  };
  const save = () => deps.persistence.save(jobs.map(toSavedJob));
  const changed = async (job: DownloadJob) => {
    notify(job);
    await save();
  };
  const find = (accountId: string, resourceId: string) => jobs.find((job) => job.accountId === accountId && job.resourceId === resourceId);
  const owned = (accountId: string, jobId: string) => {
    const job = jobs.find((candidate) => candidate.id === jobId && candidate.accountId === accountId);
    if (!job) throw new Error(MESSAGES.jobNotFound);
    return job;
  };

  const restored = (async () => {
    let saved: unknown[] = [];
    try {
      const loaded = await deps.persistence.load();
      saved = Array.isArray(loaded) ? loaded : [];
    } catch {
      saved = [];
    }
    const outcome = restoreJobs(saved, now());
    jobs.push(...outcome.jobs);
    if (outcome.changed) await save().catch(() => undefined);
  })();

  function pump() {
    for (const job of jobs) {
      if (runs.size >= concurrency) return;
      if (job.state === 'queued' && active.has(job.id) && !runs.has(job.id)) start(job);
    }
    if (runs.size === 0) for (const resolve of idleWaiters.splice(0)) resolve();
  }

  function start(job: DownloadJob) {
    const abort = new AbortController();
    const entry = { abort, ended: Promise.resolve() };
    runs.set(job.id, entry);
    entry.ended = run(job, abort.signal)
      .catch(() => undefined)
      .finally(() => {
        runs.delete(job.id);
        active.delete(job.id);
        pump();
      });
  }

  async function run(job: DownloadJob, signal: AbortSignal): Promise<void> {
    for (;;) {
      if (job.state === 'cancelled' || signal.aborted) return;
      job.attempts++;
      try {
        const authorisation = await deps.authorize(job.accountId, job.resourceId);
        if (signal.aborted) return;
        if (authorisation.accountId !== job.accountId || authorisation.resourceId !== job.resourceId)
          throw new DownloadFailure('permission_denied', MESSAGES.wrongAuthorisation, false);
        Object.assign(job, { version: authorisation.version, totalBytes: authorisation.byteSize, state: 'downloading', error: null, updatedAt: now() });
        job.percent = percentOf(job.receivedBytes, job.totalBytes);
        await changed(job);
        const copyAfter = await deps.transfer(
          job.id,
          authorisation,
          (progress) => {
            if (job.state === 'cancelled') return;
            job.state = progress.state === 'verifying' ? 'verifying' : 'downloading';
            job.receivedBytes = progress.receivedBytes;
            if (typeof progress.totalBytes === 'number') job.totalBytes = progress.totalBytes;
            job.percent = percentOf(job.receivedBytes, job.totalBytes);
            notify(job);
          },
          signal,
        );
        if (copyAfter?.state !== 'valid' || copyAfter.version !== authorisation.version || copyAfter.sha256 !== authorisation.sha256)
          throw new DownloadFailure('integrity', MESSAGES.notValidated, false);
        // A copy the host finished writing before the cancellation reached it still counts.
        Object.assign(job, { receivedBytes: authorisation.byteSize, totalBytes: authorisation.byteSize, percent: 100, state: 'completed', error: null, updatedAt: now() });
        active.delete(job.id);
        await changed(job);
        return;
      } catch (failure) {
        if (signal.aborted) return;
        const error = normaliseError(failure);
        if (error.retryable && job.attempts <= automaticRetries) {
          Object.assign(job, { state: 'queued', error, updatedAt: now() });
          await changed(job);
          await sleep(retryDelay(job.attempts));
          continue;
        }
        Object.assign(job, { state: 'failed', error, updatedAt: now() });
        active.delete(job.id);
        await changed(job);
        return;
      }
    }
  }

  async function requeue(job: DownloadJob): Promise<DownloadJob> {
    Object.assign(job, queuedJob(job, now()));
    active.add(job.id);
    notify(job);
    const queued = copy(job);
    try {
      await save();
    } finally {
      pump();
    }
    return queued;
  }

  const cancelJob = async (job: DownloadJob) => {
    if (isTerminal(job.state)) return copy(job);
    runs.get(job.id)?.abort.abort();
    Object.assign(job, { state: 'cancelled', error: { code: 'cancelled', message: MESSAGES.cancelled, retryable: false }, updatedAt: now() });
    if (!runs.has(job.id)) active.delete(job.id);
    notify(job);
    const cancelled = copy(job);
    try {
      await save();
    } finally {
      pump();
    }
    return cancelled;
  };

  return {
    async enqueue(accountId, resourceId) {
      await restored;
      const account = accountId.trim();
      const resource = resourceId.trim();
      if (!account || !resource) throw new Error(MESSAGES.jobIdsRequired);
      const existing = find(account, resource);
      if (existing && active.has(existing.id)) return copy(existing);
      if (existing) return requeue(existing);
      const stamp = now();
      const job = queuedJob({ id: newId(), accountId: account, resourceId: resource, createdAt: stamp }, stamp);
      jobs.push(job);
      return requeue(job);
    },
    async list(accountId) {
      await restored;
      return jobs
        .filter((job) => job.accountId === accountId)
        .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0))
        .map(copy);
    },
    async get(accountId, jobId) {
      await restored;
      const job = jobs.find((candidate) => candidate.id === jobId && candidate.accountId === accountId);
      return job ? copy(job) : null;
    },
    async retry(accountId, jobId) {
      await restored;
      const job = owned(accountId, jobId);
      if (job.state !== 'failed' && job.state !== 'cancelled') throw new Error(MESSAGES.retryNotAllowed);
      // One job per account and resource: a job still marked active is this one's run ending.
      if (active.has(job.id)) return copy(job);
      return requeue(job);
    },
    async cancel(accountId, jobId) {
      await restored;
      return cancelJob(owned(accountId, jobId));
    },
    async removeLocal(accountId, resourceId) {
      await restored;
      const job = find(accountId, resourceId);
      if (job && active.has(job.id)) {
        await cancelJob(job).catch(() => undefined);
        await runs.get(job.id)?.ended;
      }
      await deps.store.remove(accountId, resourceId);
    },
    async reconcile(accountId) {
      await restored;
      for (const job of jobs) {
        if (job.accountId !== accountId || job.state !== 'completed') continue;
        const local = await deps.store.inspect(accountId, job.resourceId);
        if (local.state === 'valid' && (job.version === null || job.version === local.version)) continue;
        Object.assign(job, { state: 'failed', error: { code: 'interrupted', message: MESSAGES.copyGone, retryable: true }, updatedAt: now() });
        await changed(job);
      }
      return this.list(accountId);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async idle() {
      await restored;
      if (runs.size === 0) return;
      await new Promise<void>((resolve) => idleWaiters.push(resolve));
    },
  };
}

/** The web runtime's scheduler: nothing is ever downloaded. */
export function createWebScheduler(): DownloadScheduler {
  const refuse = async (): Promise<never> => {
    throw new Error(MESSAGES.webDownloads);
  };
  return {
    enqueue: refuse,
    retry: refuse,
    cancel: refuse,
    list: async () => [],
    get: async () => null,
    reconcile: async () => [],
    removeLocal: async () => undefined,
    subscribe: () => () => undefined,
    idle: async () => undefined,
  };
}
