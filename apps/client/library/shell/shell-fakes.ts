// A device for shell tests under Node: its stored data (local storage, and the vault on the
// desktop), the backend's favourites and acknowledgements, and a network whose calls a test may
// hold and then let through or fail, one by one. Pages (shells) open and close over the same
// device, so a restart is a new page over what the last one left stored.

import { effect } from '@preact/signals';
import { emptyOfficialPart, type OfficialPart } from '../../content/catalogue-build';
import { createFakeHost, type FakeHost } from '../../host/fake-host';
import { createStructuredDataAdapter } from '../../host/structured-data';
import { deferred, type Deferred } from '../../testing/deferred';
import { sharedStorage } from '../../testing/shared-storage';
import { libraryContent } from '../../testing/reading-fixtures';
import type { FavoritesBackend } from '../account/favorites-sync';
import { emptyLibraryPreferences, mergeLibraryPreferences, normaliseLibraryPreferences, type LibraryPreferencesV1 } from '../account/library-preferences';
import { createLocalWorkspace, createMemoryStorage, createVaultWorkspace } from '../account/workspace';
import type { Identity, IdentityService } from '../backend/identity';
import type { ReturnedAcknowledgement, SentAcknowledgement } from '../sync/acknowledgements';
import { createShell, type Clock, type Shell, type ShellServices } from './shell-state';

export type Runtime = 'desktop' | 'web';

/** The calls a test can hold: the backend's favourites and acknowledgements, and the vault's account writes. */
export type HeldCall = 'getPreferences' | 'setPreferences' | 'reconcile' | 'vaultWrite';

interface Waiting {
  call: HeldCall;
  page: number;
  answer: Deferred<void>;
}

/** Calls pass at once unless held; a held call waits until the test lets it through or fails it. */
export function createNetwork() {
  const held = new Set<HeldCall>();
  const waiting: Waiting[] = [];
  return {
    hold(...calls: HeldCall[]) {
      for (const call of calls) held.add(call);
    },
    /** Calls pass at once again. */
    unhold() {
      held.clear();
    },
    async pass(call: HeldCall, page: number): Promise<void> {
      if (!held.has(call)) return;
      const answer = deferred();
      waiting.push({ call, page, answer });
      await answer.promise;
    },
    waiting: (call?: HeldCall) => waiting.filter((entry) => call === undefined || entry.call === call),
    /** Lets the first waiting call of that kind, or that one, go on (or fail). */
    release(call: HeldCall | Waiting, failure?: Error) {
      const entry = typeof call === 'string' ? waiting.find((candidate) => candidate.call === call) : call;
      if (!entry) throw new Error(`no ${String(typeof call === 'string' ? call : call.call)} call is waiting`);
      waiting.splice(waiting.indexOf(entry), 1);
      if (failure) entry.answer.reject(failure);
      else entry.answer.resolve();
    },
    /** A closed page's calls never answer. */
    drop(page: number) {
      for (const entry of waiting.filter((candidate) => candidate.page === page)) waiting.splice(waiting.indexOf(entry), 1);
    },
  };
}

export type Network = ReturnType<typeof createNetwork>;

export const CONTENTS = ['live-1', 'live-2', 'live-3'].map((id) => libraryContent(id, { title: id }));
export const live = (): OfficialPart => ({ ...emptyOfficialPart(), contents: CONTENTS });
export const memberOf = (accountId: string): Identity => ({ accountId, email: `${accountId}@example.test`, createdAt: '2026-12-01T10:00:00Z' });

/** Virtual time: timers run only when a test advances them. */
function stillClock(): Clock {
  let next = 1;
  return { now: () => new Date('2026-12-13T10:00:00Z'), setTimeout: () => next++, clearTimeout: () => undefined };
}

export interface Page {
  shell: Shell;
  id: number;
  /** Every notification the page showed, in order. */
  notices: string[];
  close(): void;
}

/** Everything a device keeps between pages, and the backend it talks to. */
export function createDevice(runtime: Runtime) {
  const items = createMemoryStorage();
  const tabs = sharedStorage(items);
  const openTabs = new Map<number, () => void>();
  const host: FakeHost | null = runtime === 'desktop' ? createFakeHost({ deviceId: 'device-1' }) : null;
  const network = createNetwork();
  const remote = {
    favorites: new Map<string, { revision: number; preferences: LibraryPreferencesV1 }>(),
    acknowledgements: new Map<string, Record<string, string>>(),
  };
  let signedIn: string | null = null;
  let pages = 0;
  let clockNow = Date.parse('2026-12-13T10:00:00Z');

  // The backend knows the member by the session it was called with: the one signed in now.
  function member(): string {
    if (!signedIn) throw new Error('Aucune session.');
    return signedIn;
  }

  function favoritesBackend(page: number): FavoritesBackend {
    return {
      getPreferences: async () => {
        const accountId = member();
        await network.pass('getPreferences', page);
        const record = remote.favorites.get(accountId);
        return record ? { exists: true, revision: record.revision, preferences: record.preferences } : { exists: false };
      },
      setPreferences: async (preferences, expectedRevision) => {
        const accountId = member();
        await network.pass('setPreferences', page);
        const record = remote.favorites.get(accountId);
        if ((record?.revision ?? 0) !== expectedRevision) throw new Error('Révision périmée.');
        remote.favorites.set(accountId, { revision: expectedRevision + 1, preferences: normaliseLibraryPreferences(preferences) });
      },
      currentUser: async () => (signedIn ? { id: signedIn, userMetadata: {} } : null),
      requireSyncCompatibility: async () => undefined,
      sessionAccountId: async () => signedIn,
    };
  }

  // The backend keeps, per content, the highest label any device sent, and answers them all.
  async function reconcile(sent: SentAcknowledgement[], page: number): Promise<ReturnedAcknowledgement[]> {
    const accountId = member();
    await network.pass('reconcile', page);
    const kept = { ...(remote.acknowledgements.get(accountId) ?? {}) };
    for (const { contentId, versionLabel } of sent) if (!kept[contentId] || patchOf(versionLabel) > patchOf(kept[contentId]!)) kept[contentId] = versionLabel;
    remote.acknowledgements.set(accountId, kept);
    return Object.entries(kept).map(([contentId, versionLabel]) => ({ contentId, versionNumber: 1, versionLabel, updatedAt: '2026-12-13T09:00:00Z', lastDeviceId: null }));
  }

  function identity(): IdentityService {
    return {
      isAvailable: () => true,
      current: async () => (signedIn ? memberOf(signedIn) : null),
      stored: async () => null,
      signIn: async () => undefined,
      signUp: async () => ({ confirmationRequired: false }),
      requestPasswordReset: async () => undefined,
      updatePassword: async () => undefined,
      updateEmail: async () => ({ confirmationRequired: false }),
      signOut: async () => {
        signedIn = null;
        return { everywhere: true };
      },
      onChange: () => () => undefined,
    };
  }

  function workspaceFor(page: number) {
    const { storage, storageEvents, close } = tabs.tab();
    openTabs.set(page, close);
    const local = createLocalWorkspace({ storage, storageEvents, favoritesBackend: () => favoritesBackend(page) });
    if (!host) return local;
    const adapter = createStructuredDataAdapter(async (command, args) => {
      if (command === 'desktop_replace_account_data') await network.pass('vaultWrite', page);
      return host.invoke(command, args);
    });
    return createVaultWorkspace({ adapter, local });
  }

  /** A new page (a start of the program, or another tab) over the device's stored data. */
  function open(): Page {
    const id = ++pages;
    const notices: string[] = [];
    let lastAccount: string | null = null;
    const workspace = workspaceFor(id);
    const services: ShellServices = {
      runtime,
      online: () => true,
      identity: identity(),
      workspace,
      catalogueCache: {
        // The library kept from an earlier start: on screen before the live one answers.
        load: async () => ({ savedAt: '2026-12-12T09:00:00.000Z', catalogue: live(), categories: [] }),
        save: async () => '',
        readLastAccount: () => lastAccount,
        writeLastAccount: (accountId) => void (lastAccount = accountId),
        clearLastAccount: () => void (lastAccount = null),
      },
      liveCatalogue: async () => live(),
      categories: async () => [],
      sharedIcons: async () => [],
      sharedImages: async () => [],
      profile: async () => null,
      capabilities: async () => ({ canEdit: false, canPublish: false, isAdmin: false }),
      reconcileAcknowledgements: (sent) => reconcile(sent, id),
      checkCompatibility: async () => undefined,
      location: { hash: () => '#/library', setHash: () => undefined },
      openLink: () => undefined,
      clock: { ...stillClock(), now: () => new Date((clockNow += 1000)) },
    };
    const shell = createShell(services);
    const stopWatching = effect(() => {
      const shown = shell.state.notification.value;
      if (shown) notices.push(shown.text);
    });
    return {
      shell,
      id,
      notices,
      close() {
        stopWatching();
        shell.stop();
        openTabs.get(id)?.();
        network.drop(id);
      },
    };
  }

  /** What the device keeps for the account, read as the next start of the program would. */
  async function stored(accountId: string) {
    const local = createLocalWorkspace({ storage: items, favoritesBackend: () => null });
    const workspace = host ? createVaultWorkspace({ adapter: createStructuredDataAdapter(host.invoke), local }) : local;
    if (host) await (workspace as ReturnType<typeof createVaultWorkspace>).prepareAccount(accountId);
    return { personalData: workspace.readPersonalData(accountId), libraryPreferences: workspace.readLibraryPreferences(accountId) };
  }

  return {
    runtime,
    stored,
    storage: items,
    host,
    network,
    remote,
    open,
    signIn: (accountId: string) => void (signedIn = accountId),
    signedIn: () => signedIn,
  };
}

export type Device = ReturnType<typeof createDevice>;

/** The last number of a label like 1.0.7. */
export function patchOf(label: string): number {
  return Number(label.split('.').at(-1));
}

/** The favourites a document marks, by id, sorted. */
export const favoriteIds = (preferences: LibraryPreferencesV1) =>
  preferences.favorites
    .filter((entry) => entry.favorite)
    .map((entry) => entry.id)
    .sort();

export const remoteFavorites = (...ids: string[]): LibraryPreferencesV1 =>
  mergeLibraryPreferences(emptyLibraryPreferences(), {
    ...emptyLibraryPreferences(),
    favorites: ids.map((id) => ({ key: `content:${id}`, kind: 'content', id, titleSnapshot: id, origin: 'official', favorite: true, updatedAt: '2026-12-12T10:00:00.000Z' })),
  });

/** Lets every pending promise callback run (no timers involved). */
export async function settle(turns = 400): Promise<void> {
  for (let turn = 0; turn < turns; turn++) await Promise.resolve();
}
