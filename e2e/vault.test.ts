// The vault through the line-protocol door, against the real Secret Service of the test session.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keyEntry, runStdio, secretTool } from './stdio';

const hasSecretService = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);
const fileDigest = (path: string) => createHash('sha256').update(readFileSync(path)).digest('hex');

const personalData = {
  schema: 'vorameline.personal-data',
  version: 1,
  compositions: [
    { id: 'p2', title: 'Soir', items: [{ id: 'i1', contentId: 'c1', titleSnapshot: 'Gāyatrī' }], createdAt: 't', updatedAt: 't' },
    { id: 'p1', title: 'Matin', items: [], createdAt: 't', updatedAt: 't' },
  ],
  readerSettings: { fontScale: 100, lineHeight: 1.52, sideMarginPercent: 4, backgroundMode: 'off_white', tocDepth: 2, autoSpeedIndex: 3 },
  acknowledgedNewContentIds: [],
  acknowledgedContentVersions: {},
};
const libraryPreferences = {
  schema: 'vorameline.library-preferences',
  version: 1,
  favorites: [
    { key: 'b', kind: 'content', id: 'c2', titleSnapshot: 'B', origin: 'official', favorite: true, updatedAt: 't' },
    { key: 'a', kind: 'content', id: 'c1', titleSnapshot: 'A', origin: 'official', favorite: true, updatedAt: 't' },
  ],
};
const snapshot = {
  personalData,
  libraryPreferences,
  readerDocumentSettings: { 'content:z': { layers: { iast: true, devanagari: true }, iastMode: 'standard' }, 'content:a': { layers: {}, iastMode: 'quillore' } },
};

describe.skipIf(!hasSecretService)('the vault with the Secret Service', () => {
  let dataDir: string;
  beforeEach(() => {
    dataDir = mkdtempSync(join(tmpdir(), 'vm-vault-'));
    secretTool(['clear', ...keyEntry]);
  });
  afterEach(() => {
    rmSync(dataDir, { recursive: true, force: true });
    secretTool(['clear', ...keyEntry]);
  });

  it('opens a fresh vault, keeps an account and gives it back in order', () => {
    const [status, imported, confirmed, loaded] = runStdio(dataDir, [
      { cmd: 'desktop_storage_status' },
      { cmd: 'desktop_import_account_data', args: { request: { accountId: 'acc', migrationVersion: 1, snapshot } } },
      { cmd: 'desktop_confirm_account_migration', args: { request: { accountId: 'acc', migrationVersion: 1 } } },
      { cmd: 'desktop_load_account_data', args: { request: { accountId: 'acc' } } },
    ]);
    expect(status).toEqual({
      ok: { ready: true, schemaVersion: 2, databaseFilename: 'quillore-desktop-v1.db', deviceId: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/) },
    });
    expect(secretTool(['lookup', ...keyEntry]).stdout).toMatch(/^[0-9a-f]{64}$/);
    expect(imported).toEqual({ ok: null });
    expect(confirmed).toEqual({ ok: null });
    const snapshotBack = (loaded as { ok: Record<string, any> }).ok;
    expect(snapshotBack.personalData.compositions.map((p: { id: string }) => p.id)).toEqual(['p2', 'p1']);
    expect(snapshotBack.libraryPreferences.favorites.map((f: { key: string }) => f.key)).toEqual(['b', 'a']);
    expect(Object.keys(snapshotBack.readerDocumentSettings)).toEqual(['content:a', 'content:z']);
    expect(Object.keys(snapshotBack.readerDocumentSettings['content:z'].layers)).toEqual(['devanagari', 'iast']);
    expect(snapshotBack.migration).toEqual({ version: 1, state: 'completed' });
    expect(readFileSync(join(dataDir, 'quillore-desktop-v1.db')).subarray(0, 15).toString()).not.toBe('SQLite format 3');

    // The next start finds the same installation.
    const [again] = runStdio(dataDir, [{ cmd: 'desktop_storage_status' }]);
    expect((again as { ok: { deviceId: string } }).ok.deviceId).toBe((status as { ok: { deviceId: string } }).ok.deviceId);
  });

  it('refuses every vault command when the key entry is gone, and leaves the file alone', () => {
    runStdio(dataDir, [{ cmd: 'desktop_storage_status' }]);
    const database = join(dataDir, 'quillore-desktop-v1.db');
    const before = fileDigest(database);
    expect(secretTool(['clear', ...keyEntry]).status).toBe(0);

    const missing = 'la clé du stockage Desktop est absente alors que la base existe';
    const answers = runStdio(dataDir, [
      { cmd: 'desktop_storage_status' },
      { cmd: 'desktop_load_account_data', args: { request: { accountId: 'acc' } } },
      { cmd: 'desktop_read_journal_sync_consent', args: { request: { accountId: 'acc' } } },
      { cmd: 'desktop_write_sync_checkpoint', args: { request: { accountId: 'acc', collection: 'c', cursor: 'x' } } },
    ]);
    expect(answers).toEqual(answers.map(() => ({ err: missing })));
    expect(fileDigest(database)).toBe(before);
    expect(secretTool(['lookup', ...keyEntry]).status).not.toBe(0);
  });

  it.each([
    ['63 digits', 'a'.repeat(63), 'la clé du stockage Desktop conservée par le coffre natif est invalide'],
    ['66 digits', 'a'.repeat(66), 'la clé du stockage Desktop conservée par le coffre natif est invalide'],
    ['the key of another profile', 'b'.repeat(64), 'la base Desktop est inaccessible, corrompue ou la clé est incorrecte'],
  ])('refuses a key entry holding %s', (_label, text, message) => {
    runStdio(dataDir, [{ cmd: 'desktop_storage_status' }]);
    expect(secretTool(['store', '--label=test', ...keyEntry], text).status).toBe(0);
    expect(runStdio(dataDir, [{ cmd: 'desktop_storage_status' }])).toEqual([{ err: message }]);
  });
});
