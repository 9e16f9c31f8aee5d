import { describe, expect, it } from 'vitest';
import { createFakeHost } from './fake-host';
import type {
  DesktopAccountImport,
  DeviceBootstrapRecord,
  LibraryPreferencesV1,
  PersonalDataV1,
} from './records';
import { createStructuredDataAdapter, HostCommandError, type StructuredDataAdapter } from './structured-data';

const personalData: PersonalDataV1 = {
  schema: 'vorameline.personal-data',
  version: 1,
  compositions: [],
  readerSettings: {
    fontScale: 100,
    lineHeight: 1.52,
    sideMarginPercent: 4,
    backgroundMode: 'off_white',
    tocDepth: 2,
    autoSpeedIndex: 3,
  },
  acknowledgedNewContentIds: [],
  acknowledgedContentVersions: {},
};
const libraryPreferences: LibraryPreferencesV1 = { schema: 'vorameline.library-preferences', version: 1, favorites: [] };
const snapshot: DesktopAccountImport = { personalData, libraryPreferences, readerDocumentSettings: {} };
const settings = { layers: { iast: true }, iastMode: 'standard' } as const;
const cache = { savedAt: '2025-01-01T00:00:00Z', catalogueJson: '{}', categoriesJson: '[]' };
const bootstrap: DeviceBootstrapRecord = {
  phase: 'in_progress',
  version: 1,
  requestedResourceIds: ['r1'],
  failedResourceIds: [],
  updatedAt: '2025-01-01T00:00:00Z',
  completedAt: null,
};
const change = { entityId: 'r1', operation: 'upsert', value: { keepOffline: true } } as const;

function recording(answer: unknown = null) {
  const calls: unknown[][] = [];
  const adapter = createStructuredDataAdapter(async (...args: unknown[]) => {
    calls.push(args);
    return answer;
  });
  return { adapter, calls };
}

type Call = (adapter: StructuredDataAdapter) => Promise<unknown>;

describe('structured-data adapter requests', () => {
  // The host names fields in this order; the request must carry them in the same order.
  it.each<[string, Call, string, unknown]>([
    ['loadAccount', (a) => a.loadAccount('acc'), 'desktop_load_account_data', { accountId: 'acc' }],
    [
      'importAccount',
      (a) => a.importAccount('acc', 1, snapshot),
      'desktop_import_account_data',
      { accountId: 'acc', migrationVersion: 1, snapshot },
    ],
    [
      'confirmMigration',
      (a) => a.confirmMigration('acc', 1),
      'desktop_confirm_account_migration',
      { accountId: 'acc', migrationVersion: 1 },
    ],
    [
      'replaceAccount',
      (a) => a.replaceAccount('acc', personalData, libraryPreferences),
      'desktop_replace_account_data',
      { accountId: 'acc', personalData, libraryPreferences },
    ],
    [
      'saveReaderDocumentSetting',
      (a) => a.saveReaderDocumentSetting('acc', 'content:c1', settings),
      'desktop_save_reader_document_setting',
      { accountId: 'acc', scope: 'content:c1', settings },
    ],
    [
      'replaceCatalogueCache',
      (a) => a.replaceCatalogueCache('acc', cache),
      'desktop_replace_catalogue_cache',
      { accountId: 'acc', cache },
    ],
    [
      'replaceCatalogueCache without a cache',
      (a) => a.replaceCatalogueCache('acc', null),
      'desktop_replace_catalogue_cache',
      { accountId: 'acc', cache: null },
    ],
    [
      'readSyncCheckpoint',
      (a) => a.readSyncCheckpoint('acc', 'user-sync-v1'),
      'desktop_read_sync_checkpoint',
      { accountId: 'acc', collection: 'user-sync-v1' },
    ],
    [
      'writeSyncCheckpoint',
      (a) => a.writeSyncCheckpoint('acc', 'user-sync-v1', 'c-1'),
      'desktop_write_sync_checkpoint',
      { accountId: 'acc', collection: 'user-sync-v1', cursor: 'c-1' },
    ],
    ['readDeviceBootstrap', (a) => a.readDeviceBootstrap('acc'), 'desktop_read_device_bootstrap', { accountId: 'acc' }],
    [
      'writeDeviceBootstrap',
      (a) => a.writeDeviceBootstrap('acc', bootstrap),
      'desktop_write_device_bootstrap',
      { accountId: 'acc', record: bootstrap },
    ],
    [
      'listResourceKeepOffline',
      (a) => a.listResourceKeepOffline('acc'),
      'desktop_list_resource_keep_offline',
      { accountId: 'acc' },
    ],
    [
      'applyResourceKeepOffline',
      (a) => a.applyResourceKeepOffline('acc', change),
      'desktop_apply_resource_keep_offline',
      { accountId: 'acc', change },
    ],
    [
      'readJournalSyncConsent',
      (a) => a.readJournalSyncConsent('acc'),
      'desktop_read_journal_sync_consent',
      { accountId: 'acc' },
    ],
    [
      'writeJournalSyncConsent',
      (a) => a.writeJournalSyncConsent('acc', 'enabled'),
      'desktop_write_journal_sync_consent',
      { accountId: 'acc', consent: 'enabled' },
    ],
  ])('%s sends exactly its request', async (_name, call, command, request) => {
    const { adapter, calls } = recording();
    await call(adapter);
    expect(calls).toHaveLength(1);
    expect(calls[0]?.[0]).toBe(command);
    expect(JSON.stringify(calls[0]?.[1])).toBe(JSON.stringify({ request }));
  });

  it('asks for the status with no argument at all', async () => {
    const { adapter, calls } = recording({ ready: true });
    await adapter.status();
    expect(calls).toEqual([['desktop_storage_status']]);
  });

  it.each<[string, Call, unknown]>([
    ['status', (a) => a.status(), { ready: true, schemaVersion: 2 }],
    ['readSyncCheckpoint', (a) => a.readSyncCheckpoint('acc', 'user-sync-v1'), 'c-7'],
    ['readJournalSyncConsent', (a) => a.readJournalSyncConsent('acc'), 'unknown'],
  ])('%s hands back what the host answered', async (_name, call, answer) => {
    const { adapter } = recording(answer);
    await expect(call(adapter)).resolves.toEqual(answer);
  });

  it('resolves writes with nothing', async () => {
    const { adapter } = recording(null);
    await expect(adapter.confirmMigration('acc', 1)).resolves.toBeUndefined();
  });
});

describe('structured-data adapter failures', () => {
  it('keeps the host’s message and names the command', async () => {
    const adapter = createStructuredDataAdapter(async () => {
      throw 'la migration structurée Desktop doit être confirmée avant cette écriture';
    });
    const error = await adapter.replaceCatalogueCache('acc', null).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostCommandError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({
      command: 'desktop_replace_catalogue_cache',
      message: 'la migration structurée Desktop doit être confirmée avant cette écriture',
    });
  });

  it.each<[string, () => Promise<unknown>]>([
    ['an Error', async () => Promise.reject(new Error('bridge lost'))],
    ['an object', async () => Promise.reject({ code: 'x' })],
    ['nothing', async () => Promise.reject(undefined)],
    [
      'a synchronous throw',
      () => {
        throw new TypeError('not a function');
      },
    ],
  ])('turns a rejection with %s into the unexpected-answer error', async (_label, invoke) => {
    const adapter = createStructuredDataAdapter(invoke);
    const error = await adapter.status().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostCommandError);
    expect(error).toMatchObject({
      command: 'desktop_storage_status',
      message: 'Le stockage Desktop a répondu de façon inattendue.',
    });
  });
});

describe('structured-data adapter over the fake host', () => {
  it('carries an account through migration and shows the host’s refusals as they are', async () => {
    const host = createFakeHost();
    const vault = createStructuredDataAdapter(host.invoke);

    await expect(vault.loadAccount('  ')).rejects.toMatchObject({
      message: 'l’identifiant de compte est obligatoire',
    });
    await vault.importAccount('acc', 1, { ...snapshot, catalogueCache: cache });
    await expect(vault.saveReaderDocumentSetting('acc', 'content:c1', settings)).rejects.toMatchObject({
      command: 'desktop_save_reader_document_setting',
      message: 'la migration structurée Desktop doit être confirmée avant cette écriture',
    });
    await vault.confirmMigration('acc', 1);
    await vault.saveReaderDocumentSetting('acc', 'content:c1', settings);

    const loaded = await vault.loadAccount('acc');
    expect(loaded.migration).toEqual({ version: 1, state: 'completed' });
    expect(loaded.readerDocumentSettings).toEqual({ 'content:c1': settings });
    expect(loaded.catalogueCache).toEqual(cache);
  });
});
