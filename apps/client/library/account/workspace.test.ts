import { describe, expect, it } from 'vitest';
import { createFakeHost } from '../../host/fake-host';
import { createStructuredDataAdapter, type StructuredDataAdapter } from '../../host/structured-data';
import { deferred, type Deferred } from '../../testing/deferred';
import { sharedStorage } from '../../testing/shared-storage';
import { reconcileAcknowledgements, type ReturnedAcknowledgement } from '../sync/acknowledgements';
import type { FavoritesBackend } from './favorites-sync';
import { emptyLibraryPreferences, toggleFavorite, type LibraryPreferencesV1 } from './library-preferences';
import { emptyPersonalData, type PersonalDataV1 } from './personal-data';
import {
  createLocalWorkspace,
  createMemoryStorage,
  createVaultWorkspace,
  LIBRARY_PREFERENCES_KEY,
  PERSONAL_DATA_KEY,
  READER_SETTINGS_PREFIX,
  WORKSPACE_MESSAGES,
  type ElsewhereChange,
  type KeyStore,
} from './workspace';

const ACCOUNT = '00000000-0000-4000-8000-00000000a001';
const OTHER = '00000000-0000-4000-8000-00000000a002';
const NOW = new Date('2026-12-13T10:00:00Z');

function practiceData(): PersonalDataV1 {
  return {
    ...emptyPersonalData(),
    compositions: [
      {
        id: 'p1',
        title: 'Matin',
        // Composed in the program: no legacyKey, no versionSeen.
        items: [{ id: 'i1', contentId: 'gayatri.mantra', titleSnapshot: 'Gayatri' }],
        createdAt: '2026-12-01T08:00:00.000Z',
        updatedAt: '2026-12-01T08:00:00.000Z',
      },
    ],
  };
}

function desktop(storage: KeyStore = createMemoryStorage(), host = createFakeHost(), backend: FavoritesBackend | null = null) {
  const commands: string[] = [];
  const adapter = createStructuredDataAdapter((command, args) => {
    commands.push(command);
    return host.invoke(command, args);
  });
  const local = createLocalWorkspace({ storage, favoritesBackend: () => backend });
  const workspace = createVaultWorkspace({ adapter, local });
  return { host, storage, commands, adapter, local, workspace };
}

describe('migration into the vault', () => {
  it('imports, verifies and confirms on the first start, then only loads', async () => {
    const storage = createMemoryStorage();
    storage.setItem(`${PERSONAL_DATA_KEY}:${encodeURIComponent(ACCOUNT)}`, JSON.stringify(practiceData()));
    const favourites = toggleFavorite(
      { schema: 'vorameline.library-preferences', version: 1, favorites: [] },
      { kind: 'content', id: 'gayatri.mantra', title: 'Gayatri', origin: 'official' },
      true,
      NOW,
    );
    storage.setItem(`${LIBRARY_PREFERENCES_KEY}:${encodeURIComponent(ACCOUNT)}`, JSON.stringify(favourites));
    storage.setItem(`${READER_SETTINGS_PREFIX}content%3Agayatri.mantra`, JSON.stringify({ layers: { iast: true }, iastMode: 'quillore' }));

    const first = desktop(storage);
    await first.workspace.prepareAccount(` ${ACCOUNT} `);
    expect(first.commands).toEqual([
      'desktop_storage_status',
      'desktop_load_account_data',
      'desktop_import_account_data',
      'desktop_load_account_data',
      'desktop_confirm_account_migration',
      'desktop_load_account_data',
    ]);
    expect(first.workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
    expect(first.workspace.readLibraryPreferences(ACCOUNT)).toEqual(favourites);
    expect(first.workspace.readHtmlReaderSettings('content:gayatri.mantra')).toEqual({ layers: { iast: true }, iastMode: 'quillore' });

    // The next start of the program: same vault, a new page.
    const second = desktop(storage, first.host);
    await second.workspace.prepareAccount(ACCOUNT);
    expect(second.commands).toEqual(['desktop_storage_status', 'desktop_load_account_data']);
    expect(second.workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
  });

  it('shares one preparation between concurrent callers', async () => {
    const { workspace, commands } = desktop();
    await Promise.all([workspace.prepareAccount(ACCOUNT), workspace.prepareAccount(ACCOUNT)]);
    expect(commands.filter((command) => command === 'desktop_import_account_data')).toHaveLength(1);
  });

  it.each([
    ['personal data that is not JSON', PERSONAL_DATA_KEY, '{not json', WORKSPACE_MESSAGES.unreadablePersonalData],
    ['favourites of an unknown shape', LIBRARY_PREFERENCES_KEY, JSON.stringify({ schema: 'other', version: 1 }), WORKSPACE_MESSAGES.unreadableFavorites],
  ])('stops on %s and leaves the key in place', async (_, prefix, text, message) => {
    const storage = createMemoryStorage();
    const key = `${prefix}:${encodeURIComponent(ACCOUNT)}`;
    storage.setItem(key, text);
    const { workspace, commands } = desktop(storage);
    await expect(workspace.prepareAccount(ACCOUNT)).rejects.toThrow(message);
    expect(storage.getItem(key)).toBe(text);
    expect(commands).not.toContain('desktop_import_account_data');
    expect(() => workspace.readPersonalData(ACCOUNT)).toThrow(WORKSPACE_MESSAGES.notPrepared);
  });

  it('leaves out reader-setting scopes the host would refuse, and migrates the rest', async () => {
    const storage = createMemoryStorage();
    const good = { layers: { iast: true, 'Bad Layer': true }, iastMode: 'standard' };
    storage.setItem(`${READER_SETTINGS_PREFIX}content%3Aok`, JSON.stringify(good));
    storage.setItem(`${READER_SETTINGS_PREFIX}%20%20`, JSON.stringify(good)); // blank
    storage.setItem(`${READER_SETTINGS_PREFIX}${'x'.repeat(513)}`, JSON.stringify(good)); // over 512 bytes
    storage.setItem(`${READER_SETTINGS_PREFIX}a%00b`, JSON.stringify(good)); // NUL
    storage.setItem(`${READER_SETTINGS_PREFIX}%E0%A4`, JSON.stringify(good)); // does not decode
    storage.setItem(`${READER_SETTINGS_PREFIX}content%3Anojson`, '{');
    storage.setItem(`${READER_SETTINGS_PREFIX}content%3Anomode`, JSON.stringify({ layers: {} }));
    const { workspace } = desktop(storage);
    await workspace.prepareAccount(ACCOUNT);
    expect(workspace.readHtmlReaderSettings('content:ok')).toEqual({ layers: { iast: true }, iastMode: 'standard' });
    expect(workspace.readHtmlReaderSettings('content:nomode')).toEqual({});
  });

  it('reruns from the import when an earlier start stopped before the confirmation', async () => {
    const storage = createMemoryStorage();
    storage.setItem(`${PERSONAL_DATA_KEY}:${encodeURIComponent(ACCOUNT)}`, JSON.stringify(practiceData()));
    const first = desktop(storage);
    let refuseConfirmation = true;
    const adapter: StructuredDataAdapter = {
      ...first.adapter,
      confirmMigration: (id, version) => (refuseConfirmation ? Promise.reject(new Error('coupure')) : first.adapter.confirmMigration(id, version)),
    };
    const interrupted = createVaultWorkspace({ adapter, local: first.local });
    await expect(interrupted.prepareAccount(ACCOUNT)).rejects.toThrow('coupure');
    refuseConfirmation = false;
    const again = desktop(storage, first.host);
    await again.workspace.prepareAccount(ACCOUNT);
    expect(again.commands).toContain('desktop_import_account_data');
    expect(again.workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
  });

  it('fails the verification when the vault gives back something else', async () => {
    const base = desktop();
    const adapter: StructuredDataAdapter = {
      ...base.adapter,
      loadAccount: async (id) => {
        const snapshot = await base.adapter.loadAccount(id);
        return snapshot.migration?.state === 'pending' ? { ...snapshot, readerDocumentSettings: { 'content:x': { layers: {}, iastMode: 'standard' } } } : snapshot;
      },
    };
    const workspace = createVaultWorkspace({ adapter, local: base.local });
    await expect(workspace.prepareAccount(ACCOUNT)).rejects.toThrow(WORKSPACE_MESSAGES.verificationFailed);
  });

  it('refuses a vault that is not ready', async () => {
    const base = desktop();
    const adapter: StructuredDataAdapter = { ...base.adapter, status: async () => ({ ready: false, schemaVersion: 1, databaseFilename: '', deviceId: '' }) };
    await expect(createVaultWorkspace({ adapter, local: base.local }).prepareAccount(ACCOUNT)).rejects.toThrow(WORKSPACE_MESSAGES.notReady);
  });

  it('gives the unscoped data and reader settings to the first account only', async () => {
    const storage = createMemoryStorage();
    storage.setItem(PERSONAL_DATA_KEY, JSON.stringify(practiceData()));
    storage.setItem(`${READER_SETTINGS_PREFIX}content%3Aok`, JSON.stringify({ layers: {}, iastMode: 'quillore' }));
    const { workspace } = desktop(storage);
    await workspace.prepareAccount(ACCOUNT);
    await workspace.prepareAccount(OTHER);
    expect(workspace.readPersonalData(ACCOUNT).compositions).toHaveLength(1);
    expect(workspace.readPersonalData(OTHER).compositions).toHaveLength(0);
    expect(workspace.readHtmlReaderSettings('content:ok')).toEqual({}); // OTHER is active now
  });
});

describe('vault-backed writes', () => {
  it('writes through the vault, keeps memory and mirrors to local storage, in order', async () => {
    const { workspace, storage, host } = desktop();
    await workspace.prepareAccount(ACCOUNT);
    const liked = toggleFavorite(workspace.readLibraryPreferences(ACCOUNT), { kind: 'content', id: 'a', title: 'A', origin: 'official' }, true, NOW);
    await Promise.all([workspace.updateLibraryPreferences(ACCOUNT, () => liked), workspace.updatePersonalData(ACCOUNT, () => practiceData())]);
    expect(workspace.readLibraryPreferences(ACCOUNT)).toEqual(liked);
    expect(workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
    expect(JSON.parse(storage.getItem(`${LIBRARY_PREFERENCES_KEY}:${encodeURIComponent(ACCOUNT)}`)!)).toEqual(liked);
    // A new page reads both from the vault: the second write did not undo the first.
    const again = desktop(createMemoryStorage(), host);
    await again.workspace.prepareAccount(ACCOUNT);
    expect(again.workspace.readLibraryPreferences(ACCOUNT)).toEqual(liked);
    expect(again.workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
  });

  it('a refused write rejects with the host’s text and does not block the next', async () => {
    const base = desktop();
    let refusals = 1;
    const adapter: StructuredDataAdapter = {
      ...base.adapter,
      replaceAccount: (...args) => (refusals-- > 0 ? Promise.reject(new Error('Le coffre est fermé.')) : base.adapter.replaceAccount(...args)),
    };
    const workspace = createVaultWorkspace({ adapter, local: base.local });
    await workspace.prepareAccount(ACCOUNT);
    const refused = workspace.updatePersonalData(ACCOUNT, () => practiceData());
    const next = workspace.updatePersonalData(ACCOUNT, () => practiceData());
    await expect(refused).rejects.toThrow('Le coffre est fermé.');
    await next;
    expect(workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
  });

  it('reader settings without an active account go to local storage only', async () => {
    const { workspace, storage, commands } = desktop();
    await workspace.writeHtmlReaderSettings('content:a', { layers: {}, iastMode: 'standard' });
    expect(storage.getItem(`${READER_SETTINGS_PREFIX}content%3Aa`)).not.toBeNull();
    expect(commands).toEqual([]);
  });
});

describe('local workspace', () => {
  it.each([
    ['no account', '  ', WORKSPACE_MESSAGES.localAccountRequired],
  ])('refuses %s', (_, id, message) => {
    const local = createLocalWorkspace({ storage: createMemoryStorage(), favoritesBackend: () => null });
    expect(() => local.readPersonalData(id)).toThrow(message);
  });

  it('reads damaged data as empty but refuses a newer format', () => {
    const storage = createMemoryStorage();
    const local = createLocalWorkspace({ storage, favoritesBackend: () => null });
    storage.setItem(`${PERSONAL_DATA_KEY}:${ACCOUNT}`, '{');
    expect(local.readPersonalData(ACCOUNT)).toEqual(emptyPersonalData());
    storage.setItem(`${PERSONAL_DATA_KEY}:${ACCOUNT}`, JSON.stringify({ schema: 'vorameline.personal-data', version: 2 }));
    expect(() => local.readPersonalData(ACCOUNT)).toThrow('plus récente');
  });

  it('syncs favourites locally when there is no backend', async () => {
    const local = createLocalWorkspace({ storage: createMemoryStorage(), favoritesBackend: () => null });
    const liked = toggleFavorite(local.readLibraryPreferences(ACCOUNT), { kind: 'content', id: 'a', title: 'A', origin: 'official' }, true, NOW);
    await local.updateLibraryPreferences(ACCOUNT, () => liked);
    expect(await local.syncLibraryPreferences(ACCOUNT)).toEqual({ accountId: ACCOUNT, preferences: liked, remoteAvailable: false, remoteUpdated: false });
  });
});

// The backend's favourites, each answer held until the test gives it.
function heldFavoritesBackend() {
  const answers: Deferred<unknown>[] = [];
  const asked = deferred();
  const written: LibraryPreferencesV1[] = [];
  const backend: FavoritesBackend = {
    getPreferences: () => {
      const answer = deferred<unknown>();
      answers.push(answer);
      asked.resolve();
      return answer.promise;
    },
    setPreferences: async (preferences) => void written.push(preferences),
    currentUser: async () => null,
    requireSyncCompatibility: async () => undefined,
  };
  const record = (preferences: LibraryPreferencesV1 = emptyLibraryPreferences()) => ({ exists: true, revision: 1, preferences });
  return { backend, answers, asked: asked.promise, written, record };
}

const starred = (preferences: LibraryPreferencesV1, id: string) =>
  toggleFavorite(preferences, { kind: 'content', id, title: id.toUpperCase(), origin: 'official' }, true, NOW);
const favoriteIds = (preferences: LibraryPreferencesV1) => preferences.favorites.map((entry) => entry.id);
const withPractice = (latest: PersonalDataV1): PersonalDataV1 => ({ ...latest, compositions: practiceData().compositions });

describe('writes racing the network and each other', () => {
  it('a star given while a favourites sync waits on the backend stays on screen, on the device and on the backend', async () => {
    const held = heldFavoritesBackend();
    const local = createLocalWorkspace({ storage: createMemoryStorage(), favoritesBackend: () => held.backend });
    await local.updateLibraryPreferences(ACCOUNT, (latest) => starred(latest, 'a'));
    const firstSync = local.syncLibraryPreferences(ACCOUNT);
    await local.updateLibraryPreferences(ACCOUNT, (latest) => starred(latest, 'b'));
    held.answers[0]!.resolve(held.record());
    const result = await firstSync;
    expect(favoriteIds(result.preferences)).toEqual(['a', 'b']);
    expect(favoriteIds(local.readLibraryPreferences(ACCOUNT))).toEqual(['a', 'b']);
    expect(held.written.map(favoriteIds)).toEqual([['a', 'b']]);
  });

  it('a practice saved while a favourites sync waits on the backend does not wait for its answer', async () => {
    const held = heldFavoritesBackend();
    const { workspace } = desktop(undefined, undefined, held.backend);
    await workspace.prepareAccount(ACCOUNT);
    const syncing = workspace.syncLibraryPreferences(ACCOUNT);
    await held.asked;
    const saved = workspace.updatePersonalData(ACCOUNT, () => practiceData());
    // The backend answers only once the practice is stored: a save queued behind the sync's
    // network wait would never finish.
    void saved.then(() => held.answers[0]!.resolve(held.record()));
    await saved;
    expect(workspace.readPersonalData(ACCOUNT)).toEqual(practiceData());
    expect(await syncing).toMatchObject({ accountId: ACCOUNT, remoteAvailable: true });
  });

  it('a practice saved while a favourites sync and an acknowledgement reconciliation wait survives both and a restart', async () => {
    const held = heldFavoritesBackend();
    const { workspace, host } = desktop(undefined, undefined, held.backend);
    await workspace.prepareAccount(ACCOUNT);
    const acknowledged = deferred<ReturnedAcknowledgement[]>();
    const reconciling = reconcileAcknowledgements({ workspace, reconcile: () => acknowledged.promise }, ACCOUNT, new Set(['a']), null);
    const syncing = workspace.syncLibraryPreferences(ACCOUNT);
    await held.asked;
    const saving = workspace.updatePersonalData(ACCOUNT, withPractice);
    acknowledged.resolve([{ contentId: 'a', versionNumber: 3, versionLabel: '1.2.0', updatedAt: '2026-12-13T09:00:00Z', lastDeviceId: null }]);
    held.answers[0]!.resolve(held.record(starred(emptyLibraryPreferences(), 'remote')));
    await Promise.all([saving, reconciling, syncing]);

    const restarted = desktop(createMemoryStorage(), host);
    await restarted.workspace.prepareAccount(ACCOUNT);
    expect(restarted.workspace.readPersonalData(ACCOUNT)).toMatchObject({
      compositions: practiceData().compositions,
      acknowledgedContentVersions: { a: '1.2.0' },
    });
    expect(favoriteIds(restarted.workspace.readLibraryPreferences(ACCOUNT))).toEqual(['remote']);
  });

  it('a save that ends after the member switched accounts says whose it was', async () => {
    const base = desktop();
    const hostAnswers = deferred();
    const adapter: StructuredDataAdapter = {
      ...base.adapter,
      replaceAccount: async (...args) => {
        await hostAnswers.promise;
        return base.adapter.replaceAccount(...args);
      },
    };
    const workspace = createVaultWorkspace({ adapter, local: base.local });
    await workspace.prepareAccount(ACCOUNT);
    const saving = workspace.updatePersonalData(ACCOUNT, withPractice);
    workspace.clearActiveAccount();
    await workspace.prepareAccount(OTHER);
    hostAnswers.resolve();
    expect(await saving).toMatchObject({ accountId: ACCOUNT, written: true, document: { compositions: practiceData().compositions } });
    expect(workspace.readPersonalData(OTHER).compositions).toEqual([]);
  });

  it('a tab changing reader settings keeps the practice another tab saved, and hears of that save', async () => {
    const shared = sharedStorage();
    const [first, second] = [shared.tab(), shared.tab()].map(({ storage, storageEvents }) =>
      createLocalWorkspace({ storage, storageEvents, favoritesBackend: () => null }),
    );
    const heard: ElsewhereChange[] = [];
    const stopListening = second!.onChangeElsewhere((change) => heard.push(change));
    await first!.updatePersonalData(ACCOUNT, withPractice);
    expect(heard).toEqual([{ kind: 'personalData', accountId: ACCOUNT }]);
    const stored = await second!.updatePersonalData(ACCOUNT, (latest) => ({ ...latest, readerSettings: { ...latest.readerSettings, fontScale: 120 } }));
    expect(stored.document).toMatchObject({ compositions: practiceData().compositions, readerSettings: { fontScale: 120 } });
    expect(first!.readPersonalData(ACCOUNT)).toEqual(stored.document);
    stopListening();
    await first!.updatePersonalData(ACCOUNT, (latest) => ({ ...latest, compositions: [] }));
    expect(heard).toHaveLength(1);
  });
});
