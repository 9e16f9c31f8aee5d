import { describe, expect, it } from 'vitest';
import type { DeviceBootstrap } from './device-bootstrap';
import { absent, createFakeDownloads, flush, validCopy } from './offline-fakes';
import { createOfflineLibrary, primaryResourceOf } from './offline-library';
import { emptyPlan, queuedJob, webSummary, type DeviceSummary, type ResourceOfflineState } from './offline-rules';
import { createWebScheduler } from './scheduler';

const content = (id: string, over: { downloadAllowed?: boolean; origin?: string } = {}) => ({
  origin: over.origin,
  resources: [
    { id: `${id}-extra`, isPrimary: false, downloadAllowed: true },
    { id, isPrimary: true, downloadAllowed: over.downloadAllowed ?? true },
  ],
});

const desktopSummary = (downloadCount = 0): DeviceSummary => ({
  ...webSummary(),
  supported: true,
  deviceId: 'device-1',
  plan: { ...emptyPlan(), resourceCount: downloadCount, downloadCount },
  onboardingRequired: downloadCount > 0,
});

// A device preparation whose answers the test releases one by one.
function fakeDevice() {
  const calls: string[] = [];
  const waiting: { name: string; account: string; resolve: (value: unknown) => void; reject: (error: unknown) => void }[] = [];
  const states = new Map<string, ResourceOfflineState>();
  const held = (name: string) => (account: string) =>
    new Promise<never>((resolve, reject) => {
      calls.push(`${name}:${account}`);
      waiting.push({ name, account, resolve: resolve as (value: unknown) => void, reject });
    });
  const stateOf = (id: string): ResourceOfflineState => states.get(id) ?? { resourceId: id, keepOffline: false, local: absent(id), job: null };
  const device: DeviceBootstrap = {
    prepare: held('prepare'),
    applyChoice: held('applyChoice'),
    downloadMissing: held('downloadMissing'),
    retryFailed: held('retryFailed'),
    refresh: async (account) => {
      calls.push(`refresh:${account}`);
      return desktopSummary();
    },
    inspectResources: async (_account, ids) => ids.map(stateOf),
    requestResourceOffline: async (account, id) => {
      calls.push(`request:${account}:${id}`);
      if (id === 'broken') throw new Error('Synchronisation serveur indisponible.');
      return { ...stateOf(id), keepOffline: true };
    },
    stopKeepingResourceOffline: async (account, id) => {
      calls.push(`stop:${account}:${id}`);
      return { ...stateOf(id), keepOffline: false, local: absent(id) };
    },
    retryResource: async (account, id) => {
      calls.push(`retry:${account}:${id}`);
      return stateOf(id);
    },
    setJournalSyncConsent: async () => undefined,
  };
  const answer = (name: string, value: unknown) => {
    const index = waiting.findIndex((entry) => entry.name === name);
    waiting.splice(index, 1)[0]?.resolve(value);
  };
  return { device, calls, states, answer, waiting };
}

function setup(desktop = true) {
  const fake = fakeDevice();
  const downloads = createFakeDownloads();
  const scheduler = desktop ? downloads.scheduler() : createWebScheduler();
  const notes: [string, boolean][] = [];
  const offline = createOfflineLibrary({ desktop, deviceBootstrap: fake.device, scheduler, notify: (text, isError = false) => notes.push([text, isError]) });
  return { ...fake, downloads, scheduler, notes, offline };
}

describe('offline library', () => {
  it('picks the primary resource of an official content, none for a personal one', () => {
    expect(primaryResourceOf(content('a'))?.id).toBe('a');
    expect(primaryResourceOf({ resources: [{ id: 'first' }, { id: 'second' }] })?.id).toBe('first');
    expect(primaryResourceOf(content('a', { origin: 'personal' }))).toBeNull();
  });

  it('drops a preparation that ends after sign-out, and prepares again at the next sign-in', async () => {
    const { offline, answer, calls } = setup();
    const first = offline.prepareDevice('acc');
    offline.cancelPreparation();
    answer('prepare', desktopSummary(2));
    await first;
    expect([offline.summary.value, offline.prepared.value]).toEqual([null, false]);

    const second = offline.prepareDevice('acc');
    answer('prepare', desktopSummary(2));
    await second;
    expect(offline.summary.value?.plan.downloadCount).toBe(2);
    expect(offline.proposalShown({ signedIn: true, accountSectionOpen: false })).toBe(true);
    expect(offline.proposalShown({ signedIn: true, accountSectionOpen: true })).toBe(false);

    await offline.prepareDevice('acc'); // already prepared in this page
    expect(calls.filter((call) => call.startsWith('prepare'))).toHaveLength(2);
  });

  it('drops the answer meant for an account that was replaced', async () => {
    const { offline, answer, waiting } = setup();
    const first = offline.prepareDevice('one');
    offline.cancelPreparation();
    const second = offline.prepareDevice('two');
    waiting.shift()?.reject(new Error('ancien compte'));
    answer('prepare', desktopSummary(1));
    await Promise.all([first, second]);
    expect([offline.lastError.value, offline.summary.value?.plan.downloadCount]).toEqual([null, 1]);
  });

  it('shows a failed preparation as the last error', async () => {
    const { offline, waiting } = setup();
    const run = offline.prepareDevice('acc');
    waiting[0]?.reject(new Error('Le catalogue autoritatif est indisponible.'));
    await run;
    expect(offline.lastError.value).toBe('Le catalogue autoritatif est indisponible.');
    expect(offline.prepared.value).toBe(false);
  });

  it.each([
    ['offered', null, 'request', 'Téléchargement ajouté.'],
    ['available', validCopy('a'), 'stop', 'La copie hors connexion a été supprimée de cet appareil.'],
    ['failed', 'failed', 'retry', 'Téléchargement relancé.'],
  ] as const)('activating a %s control', async (_, given, call, note) => {
    const { offline, answer, calls, notes, states } = setup();
    if (given === 'failed') states.set('a', { resourceId: 'a', keepOffline: true, local: absent('a'), job: { ...queuedJob({ id: 'j', accountId: 'acc', resourceId: 'a', createdAt: 'x' }, 'x'), state: 'failed' } });
    else if (given) states.set('a', { resourceId: 'a', keepOffline: true, local: given, job: null });
    const preparing = offline.prepareDevice('acc');
    answer('prepare', desktopSummary());
    await preparing;
    await offline.showResources(['a']);
    await offline.activate(content('a'));
    expect(calls).toContain(`${call}:acc:a`);
    expect(notes).toEqual([[note, false]]);
    expect(calls.at(-1)).toBe('refresh:acc');
  });

  it('notifies a failed action as an error and ignores disabled controls', async () => {
    const { offline, answer, notes, calls } = setup();
    const preparing = offline.prepareDevice('acc');
    answer('prepare', desktopSummary());
    await preparing;
    await offline.activate(content('broken'));
    await offline.activate(content('b', { downloadAllowed: false }));
    expect(notes).toEqual([['Synchronisation serveur indisponible.', true]]);
    expect(calls.filter((call) => call.startsWith('request'))).toEqual(['request:acc:broken']);
    expect(offline.controlFor(content('b', { downloadAllowed: false }))?.status).toBe('unavailable');
  });

  it('reads "Téléchargement en cours" while a shown job is queued or downloading', async () => {
    const { offline, answer, scheduler, downloads } = setup();
    const preparing = offline.prepareDevice('acc');
    answer('prepare', desktopSummary());
    await preparing;
    await offline.showResources(['a']);
    expect(offline.jobsActive.value).toBe(false);
    await scheduler.enqueue('acc', 'a');
    await scheduler.enqueue('someone-else', 'a');
    expect(offline.jobsActive.value).toBe(true);
    expect(offline.resourceStates.value.get('a')?.job?.accountId).toBe('acc');
    await flush();
    downloads.take('a').succeed();
    downloads.take('a').succeed();
    await scheduler.idle();
    expect(offline.jobsActive.value).toBe(false);
  });

  it('does nothing on the web runtime, and its controls say why', async () => {
    const { offline, calls } = setup(false);
    await offline.prepareDevice('acc');
    offline.openDialog();
    expect(calls).toEqual([]);
    expect(offline.controlFor(content('a'))).toMatchObject({ status: 'web_only', disabled: true });
  });
});
