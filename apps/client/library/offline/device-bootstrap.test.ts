import { describe, expect, it } from 'vitest';
import type { OfflineResource } from '../../content/catalogue';
import { createFakeHost } from '../../host/fake-host';
import { createStructuredDataAdapter } from '../../host/structured-data';
import { deferred } from '../../testing/deferred';
import type { ChangeRecord } from '../sync/change-feed';
import { createDeviceBootstrap, createWebDeviceBootstrap, type DeviceBootstrapDeps } from './device-bootstrap';
import { createFakeDownloads, flush } from './offline-fakes';
import { queuedJob, toSavedJob } from './offline-rules';
import type { DownloadScheduler } from './scheduler';

const ACCOUNT = 'acc';
const offered = (resourceId: string, over: Partial<OfflineResource> = {}): OfflineResource => ({
  resourceId,
  version: '1.0.0',
  downloadAllowed: true,
  byteSize: 1024,
  sha256: `sha-${resourceId}`,
  ...over,
});

// A backend feed holding the account's keep-offline changes, with cursors "1", "2", …
function createFeed(initial: Record<string, boolean> = {}) {
  const changes: ChangeRecord[] = [];
  const record = (entityId: string, keepOffline: boolean | null): ChangeRecord => {
    const change: ChangeRecord = {
      cursor: String(changes.length + 1),
      entityType: 'resourceKeepOffline',
      entityId,
      operation: keepOffline === null ? 'delete' : 'upsert',
      value: keepOffline === null ? null : { keepOffline },
      deviceId: null,
    };
    changes.push(change);
    return change;
  };
  for (const [id, keep] of Object.entries(initial)) record(id, keep);
  const asked: (string | null)[] = [];
  return {
    asked,
    pull: async (after: string | null, limit: number) => {
      asked.push(after);
      const start = after === null ? 0 : Number(after);
      const page = changes.slice(start, start + limit);
      return { changes: page, nextCursor: String(start + page.length) };
    },
    push: {
      requireWritable: async () => undefined,
      newMutationId: () => 'mutation',
      setKeepOffline: async (id: string, keep: boolean) => record(id, keep),
      resetKeepOffline: async (id: string) => record(id, null),
    },
  };
}

function setup(options: { feed?: Record<string, boolean>; catalogue?: OfflineResource[]; saved?: unknown[]; host?: ReturnType<typeof createFakeHost> } = {}) {
  const host = options.host ?? createFakeHost({ deviceId: 'device-1' });
  const vault = createStructuredDataAdapter(host.invoke);
  const downloads = createFakeDownloads({ saved: options.saved });
  const scheduler = downloads.scheduler();
  const feed = createFeed(options.feed);
  let catalogue = options.catalogue ?? [];
  const deps: DeviceBootstrapDeps = {
    capabilities: { deviceBootstrap: true, journalSync: false },
    deviceId: async () => (await vault.status()).deviceId,
    prepareAccount: async () => undefined,
    vault,
    userSync: feed,
    offlineResources: async () => catalogue,
    store: downloads.deps.store,
    scheduler,
    now: () => '2026-12-13T12:00:00.000Z',
  };
  return {
    host,
    vault,
    downloads,
    scheduler,
    feed,
    device: createDeviceBootstrap(deps),
    deps,
    setCatalogue: (next: OfflineResource[]) => (catalogue = next),
  };
}

const settle = async (scheduler: DownloadScheduler) => {
  await scheduler.idle();
  for (let i = 0; i < 5; i++) await flush();
};

describe('device preparation', () => {
  it('pulls the choices and proposes the first download of what is missing', async () => {
    const { device, vault, feed } = setup({
      feed: { a: true, b: true, c: false, gone: true },
      catalogue: [offered('a'), offered('b', { byteSize: null }), offered('c'), offered('gone', { downloadAllowed: false })],
    });
    const summary = await device.prepare(ACCOUNT);
    expect(summary).toMatchObject({
      supported: true,
      deviceId: 'device-1',
      phase: 'not_started',
      onboardingRequired: true,
      journalSyncConsent: 'unknown',
      journalSyncActive: false,
      plan: { resourceCount: 3, downloadCount: 2, unavailableCount: 1, knownDownloadBytes: 1024, unknownDownloadSizeCount: 1 },
    });
    expect(await vault.readSyncCheckpoint(ACCOUNT, 'user-sync-v1')).toBe('4');
    expect(await vault.readDeviceBootstrap(ACCOUNT)).toBeNull();
    await device.prepare(ACCOUNT);
    expect(feed.asked).toEqual([null, '4']);
  });

  it('marks a device with nothing to download as prepared', async () => {
    const { device, vault } = setup({ feed: { a: false } });
    expect(await device.prepare(ACCOUNT)).toMatchObject({ phase: 'completed', onboardingRequired: false });
    expect(await vault.readDeviceBootstrap(ACCOUNT)).toMatchObject({ phase: 'completed', requestedResourceIds: [] });
  });

  it('"Pas maintenant" records a prepared device, and the proposal does not come back after a restart', async () => {
    const first = setup({ feed: { a: true }, catalogue: [offered('a')] });
    const answer = await first.device.applyChoice(ACCOUNT, { downloadOfflineResources: false, journalSyncConsent: 'disabled' });
    expect(answer).toMatchObject({ phase: 'completed', onboardingRequired: false, enqueuedJobs: [], journalSyncConsent: 'disabled' });
    expect(await first.vault.readDeviceBootstrap(ACCOUNT)).toMatchObject({ phase: 'completed', requestedResourceIds: [], completedAt: '2026-12-13T12:00:00.000Z' });

    const restarted = setup({ host: first.host, feed: { a: true }, catalogue: [offered('a')] });
    expect(await restarted.device.prepare(ACCOUNT)).toMatchObject({ phase: 'completed', onboardingRequired: false, plan: { downloadCount: 1 } });
  });

  it.each([
    ['every download succeeds', ['ok', 'ok'], 'completed', []],
    ['one download is refused', ['ok', 'refused'], 'completed_with_failures', ['b']],
  ])('follows the downloads it asked for until %s', async (_, outcomes, phase, failed) => {
    const { device, vault, downloads, scheduler } = setup({ feed: { a: true, b: true }, catalogue: [offered('a'), offered('b')] });
    await device.prepare(ACCOUNT);
    const answer = await device.applyChoice(ACCOUNT, { downloadOfflineResources: true });
    expect(answer.phase).toBe('in_progress');
    expect(answer.enqueuedJobs?.map((job) => job.resourceId)).toEqual(['a', 'b']);
    await flush();
    ['a', 'b'].forEach((id, index) => {
      const transfer = downloads.take(id);
      if (outcomes[index] === 'ok') transfer.succeed();
      else transfer.fail({ code: 'http_denied', message: 'Accès refusé.', retryable: false });
    });
    await settle(scheduler);
    expect(await vault.readDeviceBootstrap(ACCOUNT)).toMatchObject({ phase, failedResourceIds: failed, requestedResourceIds: ['a', 'b'] });
  });

  it('retries the failures of the last preparation', async () => {
    const { device, vault, downloads, scheduler } = setup({ feed: { a: true }, catalogue: [offered('a')] });
    await device.prepare(ACCOUNT);
    await device.applyChoice(ACCOUNT, { downloadOfflineResources: true });
    await flush();
    downloads.take('a').fail({ code: 'http_denied', message: 'Accès refusé.', retryable: false });
    await settle(scheduler);
    expect((await vault.readDeviceBootstrap(ACCOUNT))?.phase).toBe('completed_with_failures');

    const retried = await device.retryFailed(ACCOUNT);
    expect(retried).toMatchObject({ phase: 'in_progress', enqueuedJobs: [{ resourceId: 'a', state: 'queued' }] });
    await flush();
    downloads.take('a').succeed();
    await settle(scheduler);
    expect(await vault.readDeviceBootstrap(ACCOUNT)).toMatchObject({ phase: 'completed', failedResourceIds: [] });
  });

  it('counts a download cut by quitting as interrupted at the next start', async () => {
    const first = setup({ feed: { a: true }, catalogue: [offered('a')] });
    await first.device.prepare(ACCOUNT);
    await first.device.applyChoice(ACCOUNT, { downloadOfflineResources: true });
    await flush();
    const saved = first.downloads.saves.at(-1) ?? [];
    expect(saved).toMatchObject([{ state: 'downloading' }]);

    const restarted = setup({ host: first.host, feed: { a: true }, catalogue: [offered('a')], saved });
    expect(await restarted.device.prepare(ACCOUNT)).toMatchObject({ phase: 'interrupted', plan: { downloadCount: 1 } });
    expect(await restarted.vault.readDeviceBootstrap(ACCOUNT)).toMatchObject({ failedResourceIds: ['a'] });
  });

  it('finds at the next preparation that a downloaded copy was deleted outside the program', async () => {
    const completed = { ...queuedJob({ id: 'j', accountId: ACCOUNT, resourceId: 'a', createdAt: 'x' }, 'x'), state: 'completed' as const, version: '1.0.0' };
    const { device, scheduler } = setup({ feed: { a: true }, catalogue: [offered('a')], saved: [toSavedJob(completed)] });
    const summary = await device.prepare(ACCOUNT);
    expect(summary.plan.items[0]).toMatchObject({ status: 'download', downloadReason: 'absent' });
    expect(await scheduler.get(ACCOUNT, 'j')).toMatchObject({ state: 'failed', error: { code: 'interrupted' } });
  });

  it('keeps a resource offline, then stops keeping it and deletes its copy', async () => {
    const { device, vault, downloads, scheduler, feed } = setup({ catalogue: [offered('a')] });
    const requested = await device.requestResourceOffline(ACCOUNT, ' a ');
    expect(requested).toMatchObject({ resourceId: 'a', keepOffline: true, job: { attempts: 1 } });
    await flush();
    downloads.take('a').succeed();
    await settle(scheduler);
    expect((await device.inspectResources(ACCOUNT, ['a', 'a']))).toMatchObject([{ keepOffline: true, local: { state: 'valid' } }]);

    const stopped = await device.stopKeepingResourceOffline(ACCOUNT, 'a');
    expect(stopped).toMatchObject({ keepOffline: false, local: { state: 'absent' } });
    expect(await vault.listResourceKeepOffline(ACCOUNT)).toEqual([{ resourceId: 'a', keepOffline: false }]);
    expect((await feed.pull(null, 100)).changes.map((change) => change.value)).toEqual([{ keepOffline: true }, { keepOffline: false }]);
  });

  it('a choice made while the preparation pulls older pages is not put back by them', async () => {
    const { device, vault, deps } = setup({ feed: { a: true } });
    const pageHeld = deferred();
    const pageAsked = deferred();
    const pull = deps.userSync.pull;
    deps.userSync.pull = async (after, limit) => {
      const page = await pull(after, limit); // read now, delivered later
      pageAsked.resolve();
      await pageHeld.promise;
      return page;
    };
    const preparing = device.prepare(ACCOUNT);
    await pageAsked.promise;
    const stopping = device.stopKeepingResourceOffline(ACCOUNT, 'a');
    await flush();
    pageHeld.resolve();
    await Promise.all([preparing, stopping]);
    expect(await vault.listResourceKeepOffline(ACCOUNT)).toEqual([{ resourceId: 'a', keepOffline: false }]);
  });

  it('retries a failed download of one resource under the same job', async () => {
    const { device, downloads, scheduler } = setup({ feed: { a: true }, catalogue: [offered('a')] });
    const first = await device.requestResourceOffline(ACCOUNT, 'a');
    await flush();
    downloads.take('a').fail({ code: 'http_denied', message: 'Accès refusé.', retryable: false });
    await settle(scheduler);
    expect(await device.retryResource(ACCOUNT, 'a')).toMatchObject({ job: { id: first.job?.id, error: null } });
  });

  it.each([
    ['an empty account', (d: ReturnType<typeof setup>['device']) => d.prepare('  '), 'Un compte actif est nécessaire au bootstrap du device.'],
    ['an empty resource', (d: ReturnType<typeof setup>['device']) => d.retryResource(ACCOUNT, ' '), 'La ressource hors connexion est obligatoire.'],
    ['a feed with a foreign change', (d: ReturnType<typeof setup>['device']) => d.prepare(ACCOUNT), 'Réponse de synchronisation serveur invalide.'],
  ])('refuses %s', async (label, call, message) => {
    const context = setup();
    if (label.includes('feed')) context.deps.userSync.pull = async () => ({ changes: [] });
    const device = label.includes('feed') ? createDeviceBootstrap(context.deps) : context.device;
    await expect(call(device)).rejects.toThrow(message);
  });

  it('needs the runtime capability', async () => {
    const { deps } = setup();
    const device = createDeviceBootstrap({ ...deps, capabilities: { deviceBootstrap: false, journalSync: false } });
    await expect(device.refresh(ACCOUNT)).rejects.toThrow('Le bootstrap de device n’est pas disponible sur ce runtime.');
  });

  it('does nothing on the web runtime and says why', async () => {
    const web = createWebDeviceBootstrap();
    expect(await web.prepare(ACCOUNT)).toEqual({
      supported: false,
      deviceId: null,
      phase: 'not_started',
      onboardingRequired: false,
      plan: expect.objectContaining({ resourceCount: 0, totalBytes: 0, totalBytesExact: true }),
      journalSyncConsent: 'unknown',
      journalSyncActive: false,
    });
    expect(await web.inspectResources(ACCOUNT, ['a'])).toEqual([]);
    await expect(web.requestResourceOffline(ACCOUNT, 'a')).rejects.toThrow('Le téléchargement offline Desktop n’est pas disponible sur le Web.');
    await expect(web.setJournalSyncConsent(ACCOUNT, 'enabled')).rejects.toThrow('Le consentement local par device n’est pas disponible sur le Web.');
  });
});
