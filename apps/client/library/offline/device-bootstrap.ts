// Device preparation: when an account signs in on this device, pull its keep-offline choices,
// check the local copies against them, propose the first download, and follow that download
// until every requested resource is present or has failed.

import type { OfflineResource } from '../../content/catalogue';
import type { DeviceBootstrapRecord, JournalSyncConsentChoice, KeepOfflineChange, KeepOfflineEntry } from '../../host/records';
import type { ResourceInspection } from '../../host/resource-store';
import type { StructuredDataAdapter } from '../../host/structured-data';
import { SYNC_COLLECTION, createKeepOfflineFeed, type ChangeRecord, type PushDependencies } from '../sync/change-feed';
import {
  MESSAGES,
  completedRecord,
  isTerminal,
  latestJob,
  planItem,
  planOf,
  resolvePreparation,
  webSummary,
  type DeviceSummary,
  type DownloadJob,
  type OfflinePlan,
  type ResourceOfflineState,
} from './offline-rules';
import type { DownloadScheduler } from './scheduler';

export interface DeviceBootstrapDeps {
  capabilities: { deviceBootstrap: boolean; journalSync: boolean };
  deviceId(): Promise<string | null>;
  /** Loads the account's data on this device before anything reads it. */
  prepareAccount(accountId: string): Promise<void>;
  /** The vault's device and sync records. */
  vault: Pick<
    StructuredDataAdapter,
    | 'readSyncCheckpoint'
    | 'writeSyncCheckpoint'
    | 'readDeviceBootstrap'
    | 'writeDeviceBootstrap'
    | 'listResourceKeepOffline'
    | 'applyResourceKeepOffline'
    | 'readJournalSyncConsent'
    | 'writeJournalSyncConsent'
  >;
  userSync: {
    /** pull_user_sync_changes, answer unvalidated. */
    pull(afterCursor: string | null, limit: number): Promise<unknown>;
    push: Omit<PushDependencies, 'applyChange' | 'deviceId'>;
  };
  /** The offline resource list of the live catalogue for this account. */
  offlineResources(accountId: string): Promise<OfflineResource[]>;
  store: { inspect(accountId: string, resourceId: string): Promise<ResourceInspection> };
  scheduler: DownloadScheduler;
  now?: () => string;
}

export interface DeviceBootstrap {
  prepare(accountId: string): Promise<DeviceSummary>;
  applyChoice(accountId: string, choice: { downloadOfflineResources: boolean; journalSyncConsent?: JournalSyncConsentChoice }): Promise<DeviceSummary>;
  downloadMissing(accountId: string): Promise<DeviceSummary>;
  retryFailed(accountId: string): Promise<DeviceSummary>;
  refresh(accountId: string): Promise<DeviceSummary>;
  inspectResources(accountId: string, resourceIds: readonly string[]): Promise<ResourceOfflineState[]>;
  requestResourceOffline(accountId: string, resourceId: string): Promise<ResourceOfflineState>;
  stopKeepingResourceOffline(accountId: string, resourceId: string): Promise<ResourceOfflineState>;
  retryResource(accountId: string, resourceId: string): Promise<ResourceOfflineState>;
  setJournalSyncConsent(accountId: string, consent: JournalSyncConsentChoice): Promise<void>;
}

// A validated feed record in the vault's form (the validation guarantees the operation's value).
const vaultChange = (change: ChangeRecord): KeepOfflineChange =>
  change.operation === 'upsert' && change.value
    ? { entityId: change.entityId, operation: 'upsert', value: change.value }
    : { entityId: change.entityId, operation: 'delete', value: null };

const accountOf = (accountId: string) => {
  const id = accountId.trim();
  if (!id) throw new Error(MESSAGES.accountRequired);
  return id;
};
const resourceOf = (resourceId: string) => {
  const id = resourceId.trim();
  if (!id) throw new Error(MESSAGES.resourceRequired);
  return id;
};

export function createDeviceBootstrap(deps: DeviceBootstrapDeps): DeviceBootstrap {
  const now = deps.now ?? (() => new Date().toISOString());
  const watched = new Set<string>();
  const refreshChains = new Map<string, Promise<unknown>>();
  const feed = createKeepOfflineFeed();

  // A job reaching its end moves the preparation of a watched account along by itself.
  deps.scheduler.subscribe((job) => {
    if (watched.has(job.accountId) && isTerminal(job.state)) refresh(job.accountId).catch(() => undefined);
  });

  const guard = (accountId: string) => {
    if (!deps.capabilities.deviceBootstrap) throw new Error(MESSAGES.bootstrapUnsupported);
    return accountOf(accountId);
  };

  const chosenIds = (choices: readonly KeepOfflineEntry[]) => choices.filter((entry) => entry.keepOffline).map((entry) => entry.resourceId);

  async function inspectAll(accountId: string, ids: readonly string[]) {
    const locals = await Promise.all(ids.map((id) => deps.store.inspect(accountId, id)));
    return new Map(ids.map((id, index) => [id, locals[index] as ResourceInspection]));
  }

  async function buildPlan(accountId: string): Promise<{ plan: OfflinePlan; locals: Map<string, ResourceInspection>; jobs: DownloadJob[] }> {
    const [choices, resources, jobs] = await Promise.all([
      deps.vault.listResourceKeepOffline(accountId),
      deps.offlineResources(accountId),
      deps.scheduler.list(accountId),
    ]);
    const ids = chosenIds(choices);
    const locals = await inspectAll(accountId, ids);
    const byId = new Map(resources.map((entry) => [entry.resourceId, entry]));
    const plan = planOf(ids.map((id) => planItem(id, byId.get(id), locals.get(id) as ResourceInspection, latestJob(jobs, id))));
    return { plan, locals, jobs };
  }

  async function refreshNow(accountId: string): Promise<DeviceSummary> {
    const [stored, built, consent, deviceId] = await Promise.all([
      deps.vault.readDeviceBootstrap(accountId),
      buildPlan(accountId),
      deps.vault.readJournalSyncConsent(accountId),
      deps.deviceId(),
    ]);
    let record = stored;
    if (!record && built.plan.downloadCount === 0) {
      record = completedRecord(now());
      await deps.vault.writeDeviceBootstrap(accountId, record);
    } else if (record?.phase === 'in_progress') {
      watched.add(accountId);
      // The plan was read with the jobs; the resolution needs every requested copy, planned or not.
      const missing = record.requestedResourceIds.filter((id) => !built.locals.has(id));
      const locals = new Map([...built.locals, ...(await inspectAll(accountId, missing))]);
      const outcome = resolvePreparation(record, built.plan, locals, built.jobs, now());
      if (!outcome.running && outcome.record !== record) {
        record = outcome.record;
        await deps.vault.writeDeviceBootstrap(accountId, record);
      }
    }
    if (record?.phase !== 'in_progress') watched.delete(accountId);
    return {
      supported: true,
      deviceId,
      phase: record?.phase ?? 'not_started',
      onboardingRequired: !record && built.plan.downloadCount > 0,
      plan: built.plan,
      journalSyncConsent: consent,
      journalSyncActive: consent === 'enabled' && deps.capabilities.journalSync,
    };
  }

  // Refreshes of one account run one after the other, whatever the previous one's outcome.
  function refresh(accountId: string): Promise<DeviceSummary> {
    const previous = refreshChains.get(accountId) ?? Promise.resolve();
    const next = previous.catch(() => undefined).then(() => refreshNow(accountId));
    refreshChains.set(accountId, next);
    return next;
  }

  async function enqueueAll(accountId: string, ids: readonly string[]): Promise<DownloadJob[]> {
    const enqueued: DownloadJob[] = [];
    for (const id of ids) {
      try {
        enqueued.push(await deps.scheduler.enqueue(accountId, id));
      } catch {
        // Skipped: the resource ends among the failures when the preparation is resolved.
      }
    }
    return enqueued;
  }

  async function startPreparation(accountId: string, ids: string[]): Promise<DeviceSummary> {
    if (ids.length > 0) watched.add(accountId);
    const enqueuedJobs = await enqueueAll(accountId, ids);
    return { ...(await refresh(accountId)), enqueuedJobs };
  }

  async function applyChoice(accountId: string, choice: { downloadOfflineResources: boolean; journalSyncConsent?: JournalSyncConsentChoice }) {
    const account = guard(accountId);
    await deps.prepareAccount(account);
    if (choice.journalSyncConsent) await deps.vault.writeJournalSyncConsent(account, choice.journalSyncConsent);
    const { plan } = await buildPlan(account);
    const ids = choice.downloadOfflineResources ? plan.items.filter((item) => item.status === 'download').map((item) => item.resourceId) : [];
    const stamp = now();
    const record: DeviceBootstrapRecord =
      ids.length > 0
        ? { phase: 'in_progress', version: 1, requestedResourceIds: ids, failedResourceIds: [], updatedAt: stamp, completedAt: null }
        : completedRecord(stamp);
    await deps.vault.writeDeviceBootstrap(account, record);
    return startPreparation(account, ids);
  }

  async function inspectOne(accountId: string, resourceId: string): Promise<ResourceOfflineState> {
    const [state] = await inspect(accountId, [resourceId]);
    return state as ResourceOfflineState;
  }

  async function inspect(accountId: string, resourceIds: readonly string[]): Promise<ResourceOfflineState[]> {
    const ids = [...new Set(resourceIds.map(resourceOf))];
    const [choices, jobs] = await Promise.all([deps.vault.listResourceKeepOffline(accountId), deps.scheduler.list(accountId)]);
    const kept = new Set(chosenIds(choices));
    const locals = await inspectAll(accountId, ids);
    return ids.map((id) => ({ resourceId: id, keepOffline: kept.has(id), local: locals.get(id) as ResourceInspection, job: latestJob(jobs, id) }));
  }

  async function pushChoice(accountId: string, resourceId: string, keepOffline: boolean) {
    await feed.push(accountId, resourceId, keepOffline, {
      ...deps.userSync.push,
      deviceId: deps.deviceId,
      applyChange: (change) => deps.vault.applyResourceKeepOffline(accountId, vaultChange(change)),
    });
  }

  // Retry the latest job when it failed or was cancelled, else enqueue when the copy is missing.
  async function getResource(accountId: string, state: ResourceOfflineState) {
    if (state.job && (state.job.state === 'failed' || state.job.state === 'cancelled')) await deps.scheduler.retry(accountId, state.job.id);
    else if (state.local.state !== 'valid') await deps.scheduler.enqueue(accountId, state.resourceId);
  }

  return {
    async prepare(accountId) {
      const account = guard(accountId);
      await deps.prepareAccount(account);
      await feed.pullAll(account, {
        pull: deps.userSync.pull,
        readCheckpoint: () => deps.vault.readSyncCheckpoint(account, SYNC_COLLECTION),
        writeCheckpoint: (cursor) => deps.vault.writeSyncCheckpoint(account, SYNC_COLLECTION, cursor),
        applyChange: (change) => deps.vault.applyResourceKeepOffline(account, vaultChange(change)),
      });
      await deps.scheduler.reconcile(account);
      return refresh(account);
    },
    applyChoice,
    downloadMissing: (accountId) => applyChoice(accountId, { downloadOfflineResources: true }),
    async retryFailed(accountId) {
      const account = guard(accountId);
      const [stored, { plan }] = await Promise.all([deps.vault.readDeviceBootstrap(account), buildPlan(account)]);
      const failed = new Set(stored?.failedResourceIds ?? []);
      const ids = plan.items.filter((item) => item.status === 'download' && failed.has(item.resourceId)).map((item) => item.resourceId);
      const stamp = now();
      const record: DeviceBootstrapRecord =
        ids.length > 0
          ? { phase: 'in_progress', version: 1, requestedResourceIds: ids, failedResourceIds: [], updatedAt: stamp, completedAt: null }
          : stored
            ? { ...stored, updatedAt: stamp, completedAt: stored.completedAt ?? stamp }
            : { phase: 'completed_with_failures', version: 1, requestedResourceIds: [], failedResourceIds: [], updatedAt: stamp, completedAt: stamp };
      await deps.vault.writeDeviceBootstrap(account, record);
      return startPreparation(account, ids);
    },
    refresh: async (accountId) => refresh(guard(accountId)),
    async inspectResources(accountId, resourceIds) {
      const account = guard(accountId);
      await deps.prepareAccount(account);
      return inspect(account, resourceIds);
    },
    async requestResourceOffline(accountId, resourceId) {
      const account = guard(accountId);
      const resource = resourceOf(resourceId);
      const state = await inspectOne(account, resource);
      if (!state.keepOffline) await pushChoice(account, resource, true);
      if (state.local.state !== 'valid') await getResource(account, state);
      return inspectOne(account, resource);
    },
    async stopKeepingResourceOffline(accountId, resourceId) {
      const account = guard(accountId);
      const resource = resourceOf(resourceId);
      await deps.prepareAccount(account);
      await pushChoice(account, resource, false);
      await deps.scheduler.removeLocal(account, resource);
      return inspectOne(account, resource);
    },
    async retryResource(accountId, resourceId) {
      const account = guard(accountId);
      const resource = resourceOf(resourceId);
      await getResource(account, await inspectOne(account, resource));
      return inspectOne(account, resource);
    },
    async setJournalSyncConsent(accountId, consent) {
      await deps.vault.writeJournalSyncConsent(guard(accountId), consent);
    },
  };
}

/** The web runtime's form: nothing to prepare, every offline action says it is desktop-only. */
export function createWebDeviceBootstrap(): DeviceBootstrap {
  const refuse = async (): Promise<never> => {
    throw new Error(MESSAGES.webOffline);
  };
  return {
    prepare: async () => webSummary(),
    refresh: async () => webSummary(),
    inspectResources: async () => [],
    applyChoice: refuse,
    downloadMissing: refuse,
    retryFailed: refuse,
    requestResourceOffline: refuse,
    stopKeepingResourceOffline: refuse,
    retryResource: refuse,
    setJournalSyncConsent: async () => {
      throw new Error(MESSAGES.webConsent);
    },
  };
}
