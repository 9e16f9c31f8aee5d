import { describe, expect, it } from 'vitest';
import { createFakeHost, type FakeHost } from './fake-host';
import type { DesktopAccountImport, LibraryPreferencesV1, PersonalDataV1 } from './records';

const UNAVAILABLE = 'le stockage Desktop n’est pas disponible';
const INVALID = 'les données structurées locales sont invalides';
const ACCOUNT_REQUIRED = 'l’identifiant de compte est obligatoire';
const ALREADY_CONFIRMED = 'la migration structurée Desktop est déjà confirmée pour ce compte';
const NOT_CONFIRMED = 'la migration structurée Desktop doit être confirmée avant cette écriture';
const STATE_INVALID = 'l’état de migration structurée Desktop est invalide';
const BAD_CHANGE = 'changement keepOffline local invalide';

const ACC = 'acc-1';

function personalData(): PersonalDataV1 {
  return {
    schema: 'vorameline.personal-data',
    version: 1,
    compositions: [
      {
        id: 'p-b',
        title: 'Matin',
        items: [
          { id: 'i-2', contentId: 'c-9', titleSnapshot: 'Hymne', versionSeen: null },
          { id: 'i-1', contentId: 'c-3', titleSnapshot: null, legacyKey: 'old:3' },
        ],
        createdAt: '2024-01-01T00:00:00Z',
        updatedAt: '2024-01-02T00:00:00Z',
      },
      { id: 'p-a', title: 'Soir', items: [], createdAt: '2024-02-01T00:00:00Z', updatedAt: '2024-02-01T00:00:00Z' },
      { id: 'p-c', title: 'Nuit', items: [], createdAt: '2024-03-01T00:00:00Z', updatedAt: '2024-03-01T00:00:00Z' },
    ],
    readerSettings: {
      fontScale: 110,
      lineHeight: 1.6,
      sideMarginPercent: 5,
      backgroundMode: 'dark',
      tocDepth: 3,
      autoSpeedIndex: 4,
    },
    acknowledgedNewContentIds: ['c-9', 'c-1'],
    acknowledgedContentVersions: { zeta: '2', alpha: '1', Mu: '3' },
  };
}

function libraryPreferences(): LibraryPreferencesV1 {
  return {
    schema: 'vorameline.library-preferences',
    version: 1,
    favorites: [
      {
        key: 'official_practice:o1',
        kind: 'official_practice',
        id: 'o1',
        titleSnapshot: 'Office',
        origin: 'official',
        favorite: false,
        updatedAt: '2024-04-01T00:00:00Z',
      },
      {
        key: 'content:c1',
        kind: 'content',
        id: 'c1',
        titleSnapshot: 'Chant',
        origin: 'official',
        favorite: true,
        updatedAt: '2024-04-02T00:00:00Z',
      },
    ],
  };
}

const cacheA = { savedAt: '2024-05-01T00:00:00Z', catalogueJson: '{"contents":[]}', categoriesJson: '[]' };
const cacheB = { savedAt: '2024-06-01T00:00:00Z', catalogueJson: '{"contents":[1]}', categoriesJson: '["x"]' };

function snapshot(): DesktopAccountImport {
  return {
    personalData: personalData(),
    libraryPreferences: libraryPreferences(),
    readerDocumentSettings: {
      'personal-practice:p-b': { layers: { translation: false, devanagari: true }, iastMode: 'standard' },
      'content:c1': { layers: { iast: true, audio: false }, iastMode: 'quillore' },
    },
    catalogueCache: cacheA,
  };
}

const bootstrap = {
  phase: 'completed_with_failures',
  version: 1,
  requestedResourceIds: ['r2', 'r1'],
  failedResourceIds: ['r1'],
  updatedAt: '2024-07-01T00:00:00Z',
  completedAt: '2024-07-01T00:05:00Z',
};

type Settled = { value: unknown } | { rejection: unknown };

function send(host: FakeHost, command: string, request?: unknown): Promise<Settled> {
  return host.invoke(command, request === undefined ? undefined : { request }).then(
    (value) => ({ value }),
    (rejection: unknown) => ({ rejection }),
  );
}

async function ok(host: FakeHost, command: string, request?: unknown): Promise<unknown> {
  const settled = await send(host, command, request);
  if (!('value' in settled)) throw new Error(`${command} refused: ${String(settled.rejection)}`);
  return settled.value;
}

const load = (host: FakeHost, accountId = ACC) => ok(host, 'desktop_load_account_data', { accountId }) as Promise<Record<string, unknown>>;
const importSnapshot = (host: FakeHost, value: unknown = snapshot(), accountId = ACC) =>
  send(host, 'desktop_import_account_data', { accountId, migrationVersion: 1, snapshot: value });
const confirm = (host: FakeHost, accountId = ACC) =>
  send(host, 'desktop_confirm_account_migration', { accountId, migrationVersion: 1 });

type Migration = 'absent' | 'pending' | 'completed';

async function hostWith(migration: Migration): Promise<FakeHost> {
  const host = createFakeHost({ deviceId: 'dev-1' });
  if (migration !== 'absent') await importSnapshot(host);
  if (migration === 'completed') await confirm(host);
  return host;
}

function migrationName(loaded: Record<string, unknown>): Migration {
  const migration = loaded.migration as { state: Migration } | null;
  return migration === null ? 'absent' : migration.state;
}

function withoutMigration(loaded: Record<string, unknown>): string {
  const { migration: _ignored, ...data } = loaded;
  return JSON.stringify(data);
}

const events = {
  import: (host: FakeHost) =>
    importSnapshot(host, { ...snapshot(), readerDocumentSettings: {}, catalogueCache: cacheB }),
  confirm: (host: FakeHost) => confirm(host),
  replace: (host: FakeHost) =>
    send(host, 'desktop_replace_account_data', {
      accountId: ACC,
      personalData: { ...personalData(), compositions: [] },
      libraryPreferences: { ...libraryPreferences(), favorites: [] },
    }),
  'save setting': (host: FakeHost) =>
    send(host, 'desktop_save_reader_document_setting', {
      accountId: ACC,
      scope: 'content:new',
      settings: { layers: {}, iastMode: 'standard' },
    }),
  'replace cache': (host: FakeHost) =>
    send(host, 'desktop_replace_catalogue_cache', { accountId: ACC, cache: cacheB }),
};

describe('fake host migration state machine', () => {
  it.each<[Migration, keyof typeof events, string | null, Migration, boolean]>([
    ['absent', 'import', null, 'pending', true],
    ['absent', 'confirm', STATE_INVALID, 'absent', false],
    ['absent', 'replace', NOT_CONFIRMED, 'absent', false],
    ['absent', 'save setting', NOT_CONFIRMED, 'absent', false],
    ['absent', 'replace cache', NOT_CONFIRMED, 'absent', false],
    ['pending', 'import', null, 'pending', true],
    ['pending', 'confirm', null, 'completed', false],
    ['pending', 'replace', NOT_CONFIRMED, 'pending', false],
    ['pending', 'save setting', NOT_CONFIRMED, 'pending', false],
    ['pending', 'replace cache', NOT_CONFIRMED, 'pending', false],
    ['completed', 'import', ALREADY_CONFIRMED, 'completed', false],
    ['completed', 'confirm', STATE_INVALID, 'completed', false],
    ['completed', 'replace', null, 'completed', true],
    ['completed', 'save setting', null, 'completed', true],
    ['completed', 'replace cache', null, 'completed', true],
  ])('%s account, %s → %s, then %s (data written: %s)', async (from, event, refusal, to, written) => {
    const host = await hostWith(from);
    const before = await load(host);

    const settled = await events[event](host);

    expect(settled).toEqual(refusal === null ? { value: null } : { rejection: refusal });
    const after = await load(host);
    expect(migrationName(after)).toBe(to);
    expect(withoutMigration(after) !== withoutMigration(before)).toBe(written);
  });

  it.each<[Migration, string]>([
    ['absent', 'desktop_import_account_data'],
    ['absent', 'desktop_confirm_account_migration'],
    ['pending', 'desktop_import_account_data'],
    ['pending', 'desktop_confirm_account_migration'],
    ['completed', 'desktop_import_account_data'],
    ['completed', 'desktop_confirm_account_migration'],
  ])('%s account: %s with migration version 2 is refused and changes nothing', async (from, command) => {
    const host = await hostWith(from);
    const before = JSON.stringify(await load(host));
    await expect(send(host, command, { accountId: ACC, migrationVersion: 2, snapshot: snapshot() })).resolves.toEqual({
      rejection: STATE_INVALID,
    });
    expect(JSON.stringify(await load(host))).toBe(before);
  });

  it('answers an empty snapshot for an account it never saw', async () => {
    const host = createFakeHost();
    expect(JSON.stringify(await load(host))).toBe(
      '{"personalData":null,"libraryPreferences":null,"readerDocumentSettings":{},"catalogueCache":null,"migration":null}',
    );
  });

  it.each([
    ['null', { catalogueCache: null }],
    ['absent', { catalogueCache: undefined }],
  ])('a second import with the cache %s replaces everything the first wrote', async (_label, cache) => {
    const host = createFakeHost();
    await importSnapshot(host);
    const second = {
      ...snapshot(),
      ...cache,
      personalData: { ...personalData(), compositions: [] },
      readerDocumentSettings: { 'content:c2': { layers: {}, iastMode: 'standard' } },
    };
    await expect(importSnapshot(host, second)).resolves.toEqual({ value: null });

    const loaded = await load(host);
    expect(loaded.catalogueCache).toBeNull();
    expect(loaded.readerDocumentSettings).toEqual({ 'content:c2': { layers: {}, iastMode: 'standard' } });
    expect((loaded.personalData as PersonalDataV1).compositions).toEqual([]);
  });

  it('keeps what it stored apart from the caller’s objects', async () => {
    const host = createFakeHost();
    const sent = snapshot();
    await importSnapshot(host, sent);
    sent.personalData.compositions.length = 0;
    const loaded = await load(host);
    (loaded.personalData as PersonalDataV1).compositions.length = 0;
    expect((await load(host)).personalData).toMatchObject({ compositions: [{ id: 'p-b' }, { id: 'p-a' }, { id: 'p-c' }] });
  });

  it('drops the practices a replace leaves out, with their entries', async () => {
    const host = await hostWith('completed');
    const shortened = { ...personalData(), compositions: personalData().compositions.slice(1, 2) };
    await ok(host, 'desktop_replace_account_data', {
      accountId: ACC,
      personalData: shortened,
      libraryPreferences: libraryPreferences(),
    });
    const loaded = await load(host);
    expect((loaded.personalData as PersonalDataV1).compositions.map((p) => p.id)).toEqual(['p-a']);
    expect(Object.keys(loaded.readerDocumentSettings as object)).toHaveLength(2);
    expect(loaded.catalogueCache).toEqual(cacheA);
  });

  it('treats an id with a leading space as another account', async () => {
    const host = createFakeHost();
    await importSnapshot(host, snapshot(), ' acc-1');
    expect((await load(host, ' acc-1')).personalData).not.toBeNull();
    expect((await load(host, 'acc-1')).personalData).toBeNull();
  });
});

describe('fake host checks', () => {
  it.each<[string, (s: DesktopAccountImport) => void, string | null]>([
    ['personal data version 2', (s) => void ((s.personalData.version as number) = 2), INVALID],
    ['another personal data schema', (s) => void ((s.personalData.schema as string) = 'vorameline.personal'), INVALID],
    ['iastMode "Standard"', (s) => void ((s.readerDocumentSettings['content:c1']!.iastMode as string) = 'Standard'), INVALID],
    ['a blank savedAt', (s) => void (s.catalogueCache = { ...cacheA, savedAt: ' ' }), INVALID],
    ['autoSpeedIndex 99', (s) => void (s.personalData.readerSettings.autoSpeedIndex = 99), null],
    ['an empty practice id and favourite key', (s) => {
      s.personalData.compositions[0]!.id = '';
      s.libraryPreferences.favorites[0]!.key = '';
    }, null],
  ])('an import with %s', async (_label, change, refusal) => {
    const host = createFakeHost();
    const value = snapshot();
    change(value);
    await expect(importSnapshot(host, value)).resolves.toEqual(refusal === null ? { value: null } : { rejection: refusal });
  });

  it.each([
    ['blank', '  '],
    ['empty', ''],
    ['an ideographic space', '\u3000'],
    ['513 bytes', 'a'.repeat(513)],
    ['257 two-byte letters', 'é'.repeat(257)],
    ['a NUL', 'acc\u0000'],
  ])('refuses an account id that is %s', async (_label, accountId) => {
    const host = createFakeHost();
    await expect(send(host, 'desktop_load_account_data', { accountId })).resolves.toEqual({ rejection: ACCOUNT_REQUIRED });
  });

  it('accepts an account id of exactly 512 bytes', async () => {
    await expect(send(createFakeHost(), 'desktop_load_account_data', { accountId: 'é'.repeat(256) })).resolves.toMatchObject({
      value: { migration: null },
    });
  });

  it('checks the confirmation before the documents of a replace', async () => {
    const host = await hostWith('pending');
    const bad = { ...personalData(), version: 2 };
    await expect(
      send(host, 'desktop_replace_account_data', { accountId: ACC, personalData: bad, libraryPreferences: libraryPreferences() }),
    ).resolves.toEqual({ rejection: NOT_CONFIRMED });
  });

  it('checks the settings before the confirmation of a reader setting save', async () => {
    const host = await hostWith('pending');
    await expect(
      send(host, 'desktop_save_reader_document_setting', {
        accountId: ACC,
        scope: 'content:c1',
        settings: { layers: {}, iastMode: 'Standard' },
      }),
    ).resolves.toEqual({ rejection: INVALID });
  });
});

describe('fake host device records', () => {
  const checkpoint = (host: FakeHost, collection = 'user-sync-v1') =>
    send(host, 'desktop_read_sync_checkpoint', { accountId: ACC, collection });
  const writeCheckpoint = (host: FakeHost, cursor: string, collection = 'user-sync-v1') =>
    send(host, 'desktop_write_sync_checkpoint', { accountId: ACC, collection, cursor });

  it('reads back the last cursor written, and null before any', async () => {
    const host = createFakeHost();
    await expect(checkpoint(host)).resolves.toEqual({ value: null });
    await writeCheckpoint(host, 'c-1');
    await writeCheckpoint(host, 'c-2');
    await expect(checkpoint(host)).resolves.toEqual({ value: 'c-2' });
    await expect(checkpoint(host, 'other-v1')).resolves.toEqual({ value: null });
  });

  it.each([
    ['128 bytes', 'a'.repeat(128), null],
    ['129 bytes in 128 characters', `${'a'.repeat(127)}é`, INVALID],
    ['blank', ' \t', INVALID],
    ['with a NUL', 'c\u00001', INVALID],
  ])('a cursor of %s', async (_label, cursor, refusal) => {
    const host = createFakeHost();
    const settled = await writeCheckpoint(host, cursor);
    expect(settled).toEqual(refusal === null ? { value: null } : { rejection: refusal });
    await expect(checkpoint(host)).resolves.toEqual({ value: refusal === null ? cursor : null });
  });

  it('does not show the migration row as a cursor', async () => {
    const host = await hostWith('completed');
    await expect(checkpoint(host, 'legacy-web-structured-v1')).resolves.toEqual({ value: null });
  });

  it('answers "unknown" consent until one is written, and refuses other words', async () => {
    const host = createFakeHost();
    const read = () => send(host, 'desktop_read_journal_sync_consent', { accountId: ACC });
    const write = (consent: string) => send(host, 'desktop_write_journal_sync_consent', { accountId: ACC, consent });
    await expect(read()).resolves.toEqual({ value: 'unknown' });
    await write('enabled');
    await expect(read()).resolves.toEqual({ value: 'enabled' });
    await expect(write('Enabled')).resolves.toEqual({ rejection: INVALID });
    await expect(write('unknown')).resolves.toEqual({ rejection: INVALID });
    await write('disabled');
    await expect(read()).resolves.toEqual({ value: 'disabled' });
  });

  it('reads back the bootstrap record in its own key order, null before any', async () => {
    const host = createFakeHost();
    const read = () => send(host, 'desktop_read_device_bootstrap', { accountId: ACC });
    await expect(read()).resolves.toEqual({ value: null });
    // Sent in another key order and without completedAt.
    const scrambled = {
      updatedAt: bootstrap.updatedAt,
      failedResourceIds: bootstrap.failedResourceIds,
      phase: 'in_progress',
      requestedResourceIds: bootstrap.requestedResourceIds,
      version: 1,
    };
    await ok(host, 'desktop_write_device_bootstrap', { accountId: ACC, record: scrambled });
    const settled = (await read()) as { value: unknown };
    expect(JSON.stringify(settled.value)).toBe(
      '{"phase":"in_progress","version":1,"requestedResourceIds":["r2","r1"],"failedResourceIds":["r1"],' +
        '"updatedAt":"2024-07-01T00:00:00Z","completedAt":null}',
    );
    await ok(host, 'desktop_write_device_bootstrap', { accountId: ACC, record: bootstrap });
    await expect(read()).resolves.toEqual({ value: bootstrap });
  });

  const apply = (host: FakeHost, change: unknown) =>
    send(host, 'desktop_apply_resource_keep_offline', { accountId: ACC, change });
  const list = (host: FakeHost) => ok(host, 'desktop_list_resource_keep_offline', { accountId: ACC });

  it('lists keep-offline choices by resource id, false ones included, until deleted', async () => {
    const host = createFakeHost();
    await apply(host, { entityId: 'r1', operation: 'upsert', value: { keepOffline: false } });
    expect(await list(host)).toEqual([{ resourceId: 'r1', keepOffline: false }]);
    // A change record of the sync feed carries more keys; they are ignored.
    await apply(host, { entityId: 'r10', operation: 'upsert', value: { keepOffline: true }, revision: 4 });
    await apply(host, { entityId: 'R2', operation: 'upsert', value: { keepOffline: true } });
    await apply(host, { entityId: 'r1', operation: 'upsert', value: { keepOffline: true } });
    expect(JSON.stringify(await list(host))).toBe(
      '[{"resourceId":"R2","keepOffline":true},{"resourceId":"r1","keepOffline":true},{"resourceId":"r10","keepOffline":true}]',
    );
    await apply(host, { entityId: 'r1', operation: 'delete' });
    await apply(host, { entityId: 'R2', operation: 'delete', value: null });
    await expect(apply(host, { entityId: 'never', operation: 'delete' })).resolves.toEqual({ value: null });
    expect(await list(host)).toEqual([{ resourceId: 'r10', keepOffline: true }]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a delete with a value', { entityId: 'r1', operation: 'delete', value: { keepOffline: true } }, BAD_CHANGE],
    ['an upsert without a value', { entityId: 'r1', operation: 'upsert' }, BAD_CHANGE],
    ['an upsert with a null value', { entityId: 'r1', operation: 'upsert', value: null }, BAD_CHANGE],
    ['another operation', { entityId: 'r1', operation: 'insert', value: { keepOffline: true } }, BAD_CHANGE],
  ])('refuses %s', async (_label, change, refusal) => {
    const host = createFakeHost();
    await expect(apply(host, change)).resolves.toEqual({ rejection: refusal });
    expect(await list(host)).toEqual([]);
  });
});

describe('fake host command layer', () => {
  it('reports the status with its device id in the host’s key order', async () => {
    const host = createFakeHost({ deviceId: 'dev-1' });
    expect(JSON.stringify(await ok(host, 'desktop_storage_status'))).toBe(
      '{"ready":true,"schemaVersion":2,"databaseFilename":"quillore-desktop-v1.db","deviceId":"dev-1"}',
    );
  });

  it('gives a new installation a version-4 device id', async () => {
    const status = (await ok(createFakeHost(), 'desktop_storage_status')) as { deviceId: string };
    expect(status.deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  const valid: Record<string, unknown> = {
    desktop_load_account_data: { accountId: ACC },
    desktop_import_account_data: { accountId: ACC, migrationVersion: 1, snapshot: snapshot() },
    desktop_confirm_account_migration: { accountId: ACC, migrationVersion: 1 },
    desktop_replace_account_data: { accountId: ACC, personalData: personalData(), libraryPreferences: libraryPreferences() },
    desktop_save_reader_document_setting: { accountId: ACC, scope: 's', settings: { layers: {}, iastMode: 'standard' } },
    desktop_replace_catalogue_cache: { accountId: ACC, cache: null },
    desktop_read_sync_checkpoint: { accountId: ACC, collection: 'c' },
    desktop_write_sync_checkpoint: { accountId: ACC, collection: 'c', cursor: 'x' },
    desktop_read_device_bootstrap: { accountId: ACC },
    desktop_write_device_bootstrap: { accountId: ACC, record: bootstrap },
    desktop_list_resource_keep_offline: { accountId: ACC },
    desktop_apply_resource_keep_offline: { accountId: ACC, change: { entityId: 'r', operation: 'delete' } },
    desktop_read_journal_sync_consent: { accountId: ACC },
    desktop_write_journal_sync_consent: { accountId: ACC, consent: 'enabled' },
  };

  it.each([['desktop_storage_status'], ...Object.keys(valid).map((command) => [command])])(
    'an unavailable vault answers %s with its recorded message, as a plain string',
    async (command) => {
      const host = createFakeHost();
      host.state.unavailable = 'la clé du stockage Desktop est absente alors que la base existe';
      await expect(send(host, command, valid[command])).resolves.toEqual({
        rejection: 'la clé du stockage Desktop est absente alors que la base existe',
      });
    },
  );

  it('answers every vault command once the vault is open', async () => {
    const host = createFakeHost();
    for (const [command, request] of Object.entries(valid)) {
      await expect(send(host, command, request)).resolves.toHaveProperty('value');
    }
  });

  it('decodes the arguments before answering that the vault is unavailable', async () => {
    const host = createFakeHost();
    host.state.unavailable = UNAVAILABLE;
    await expect(send(host, 'desktop_load_account_data')).resolves.toEqual({
      rejection:
        'invalid args `request` for command `desktop_load_account_data`: command desktop_load_account_data missing required key request',
    });
    await expect(send(host, 'desktop_load_account_data', { accountId: ACC })).resolves.toEqual({ rejection: UNAVAILABLE });
  });

  const prefix = (command: string) => `invalid args \`request\` for command \`${command}\`: `;
  it.each<[string, string, unknown, string]>([
    ['no accountId', 'desktop_load_account_data', {}, 'missing field `accountId`'],
    ['accountId null', 'desktop_load_account_data', { accountId: null }, 'invalid type: null, expected a string'],
    ['accountId 5', 'desktop_read_journal_sync_consent', { accountId: 5 }, 'invalid type: integer `5`, expected a string'],
    ['accountId true', 'desktop_list_resource_keep_offline', { accountId: true }, 'invalid type: boolean `true`, expected a string'],
    ['a request that is a text', 'desktop_load_account_data', 'abc', 'invalid type: string "abc", expected struct LoadAccountRequest'],
    ['a request that is a list', 'desktop_confirm_account_migration', [ACC, 1], 'invalid type: sequence, expected struct ConfirmMigrationRequest'],
    ['migrationVersion 1.5', 'desktop_confirm_account_migration', { accountId: ACC, migrationVersion: 1.5 }, 'invalid type: floating point `1.5`, expected i64'],
    ['migrationVersion "1"', 'desktop_confirm_account_migration', { accountId: ACC, migrationVersion: '1' }, 'invalid type: string "1", expected i64'],
    ['a wrong type before a missing field', 'desktop_confirm_account_migration', { migrationVersion: true }, 'invalid type: boolean `true`, expected i64'],
    ['no snapshot', 'desktop_import_account_data', { accountId: ACC, migrationVersion: 1 }, 'missing field `snapshot`'],
    ['a text with a quote and a newline', 'desktop_load_account_data', 'a"b\n', 'invalid type: string "a\\"b\\n", expected struct LoadAccountRequest'],
  ])('%s: %s', async (_label, command, request, detail) => {
    await expect(send(createFakeHost(), command, request)).resolves.toEqual({ rejection: prefix(command) + detail });
  });

  it('lets a blank account id through decoding to the body’s own check', async () => {
    await expect(send(createFakeHost(), 'desktop_confirm_account_migration', { accountId: '  ', migrationVersion: 1 })).resolves.toEqual({
      rejection: ACCOUNT_REQUIRED,
    });
  });

  it('takes an absent cache as no cache', async () => {
    const host = await hostWith('completed');
    await expect(send(host, 'desktop_replace_catalogue_cache', { accountId: ACC })).resolves.toEqual({ value: null });
    expect((await load(host)).catalogueCache).toBeNull();
  });

  it.each(['desktop_unknown', 'Desktop_storage_status', 'toString'])('does not know %s', async (command) => {
    await expect(send(createFakeHost(), command)).resolves.toEqual({ rejection: `command ${command} not found` });
  });
});
