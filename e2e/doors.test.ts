// One script of commands through every door must give the same answers: the line protocol,
// the window's page, and the in-memory host that client tests run against.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createFakeHost } from '../apps/client/host/fake-host';
import { runStdio, type LineAnswer, type LineRequest } from './stdio';
import { openProgramWindow, type ProgramWindow } from './window';

const hasSecretService = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);

const settings = { fontScale: 110.5, lineHeight: 1.6, sideMarginPercent: 4, backgroundMode: 'dark', tocDepth: 3, autoSpeedIndex: 99 };
const personalData = {
  schema: 'vorameline.personal-data',
  version: 1,
  compositions: [{ id: 'p', title: 'Pūjā', items: [{ id: 'i', contentId: 'c', versionSeen: '1.0.0', legacyKey: null }], createdAt: 'a', updatedAt: 'b' }],
  readerSettings: settings,
  acknowledgedNewContentIds: ['c2', 'c1'],
  acknowledgedContentVersions: { 'é': '1.0.0', b: '2.0.0', a: '3.0.0' },
};
const libraryPreferences = {
  schema: 'vorameline.library-preferences',
  version: 1,
  favorites: [{ key: 'k', kind: 'official_practice', id: 'o', titleSnapshot: 'Ārati', origin: 'official', favorite: false, updatedAt: 'u' }],
};
const account = (extra: Record<string, unknown> = {}) => ({ request: { accountId: 'acc', ...extra } });

// Requests chosen to meet every kind of answer; each has at most one fault, so that the order in
// which decoders look at fields does not matter.
const script: LineRequest[] = [
  { cmd: 'desktop_load_account_data', args: account() },
  { cmd: 'desktop_load_account_data', args: { request: { accountId: ' \u00a0' } } },
  { cmd: 'desktop_load_account_data', args: { request: {} } },
  { cmd: 'desktop_load_account_data', args: { request: 'acc' } },
  { cmd: 'desktop_load_account_data', args: {} },
  { cmd: 'desktop_confirm_account_migration', args: account({ migrationVersion: 1 }) },
  { cmd: 'desktop_replace_catalogue_cache', args: account({ cache: null }) },
  { cmd: 'desktop_import_account_data', args: account({ migrationVersion: 1.5, snapshot: {} }) },
  { cmd: 'desktop_import_account_data', args: account({ migrationVersion: 2, snapshot: { personalData, libraryPreferences, readerDocumentSettings: {} } }) },
  { cmd: 'desktop_import_account_data', args: account({ migrationVersion: 1, snapshot: { personalData: { ...personalData, version: 2 }, libraryPreferences, readerDocumentSettings: {} } }) },
  {
    cmd: 'desktop_import_account_data',
    args: account({
      migrationVersion: 1,
      snapshot: {
        personalData,
        libraryPreferences,
        readerDocumentSettings: { 'practice:x': { layers: { z: false, a: true }, iastMode: 'quillore' } },
        catalogueCache: { savedAt: 's', catalogueJson: '{"a":1}', categoriesJson: '[]' },
      },
    }),
  },
  { cmd: 'desktop_load_account_data', args: account() },
  { cmd: 'desktop_confirm_account_migration', args: account({ migrationVersion: 1 }) },
  { cmd: 'desktop_confirm_account_migration', args: account({ migrationVersion: 1 }) },
  { cmd: 'desktop_save_reader_document_setting', args: account({ scope: 'content:a', settings: { layers: { x: true }, iastMode: 'Standard' } }) },
  { cmd: 'desktop_save_reader_document_setting', args: account({ scope: 'content:a', settings: { layers: { x: true }, iastMode: 'standard' } }) },
  { cmd: 'desktop_replace_account_data', args: account({ personalData: { ...personalData, compositions: [] }, libraryPreferences }) },
  { cmd: 'desktop_replace_catalogue_cache', args: account({ cache: { savedAt: ' ', catalogueJson: '{}', categoriesJson: '[]' } }) },
  { cmd: 'desktop_load_account_data', args: account() },
  { cmd: 'desktop_write_sync_checkpoint', args: account({ collection: 'user-sync-v1', cursor: 'c'.repeat(129) }) },
  { cmd: 'desktop_write_sync_checkpoint', args: account({ collection: 'user-sync-v1', cursor: 'c-1' }) },
  { cmd: 'desktop_read_sync_checkpoint', args: account({ collection: 'user-sync-v1' }) },
  { cmd: 'desktop_read_sync_checkpoint', args: account({ collection: 'legacy-web-structured-v1' }) },
  { cmd: 'desktop_write_device_bootstrap', args: account({ record: { phase: 'in_progress', version: 1, requestedResourceIds: ['r1'], failedResourceIds: [], updatedAt: 'u' } }) },
  { cmd: 'desktop_read_device_bootstrap', args: account() },
  { cmd: 'desktop_apply_resource_keep_offline', args: account({ change: { entityId: 'r2', operation: 'upsert', value: { keepOffline: true } } }) },
  { cmd: 'desktop_apply_resource_keep_offline', args: account({ change: { entityId: 'r1', operation: 'delete', value: { keepOffline: true } } }) },
  { cmd: 'desktop_list_resource_keep_offline', args: account() },
  { cmd: 'desktop_write_journal_sync_consent', args: account({ consent: 'Enabled' }) },
  { cmd: 'desktop_read_journal_sync_consent', args: account() },
  { cmd: 'no_such_command', args: {} },
];

async function throughFakeHost(deviceId: string): Promise<LineAnswer[]> {
  const host = createFakeHost({ deviceId });
  const answers: LineAnswer[] = [];
  for (const { cmd, args } of script) {
    answers.push(await host.invoke(cmd, args).then((ok) => ({ ok: ok ?? null }), (err) => ({ err })));
  }
  return answers;
}

describe.skipIf(!hasSecretService)('the doors into the host', () => {
  let window: ProgramWindow;
  let stdioDir: string;
  let stdioAnswers: LineAnswer[];
  beforeAll(async () => {
    stdioDir = mkdtempSync(join(tmpdir(), 'vm-doors-'));
    stdioAnswers = runStdio(stdioDir, script);
    window = await openProgramWindow();
  }, 60_000);
  afterAll(async () => {
    await window?.close();
    rmSync(stdioDir, { recursive: true, force: true });
  });

  it('the page gets the same answers as the line protocol', async () => {
    const pageAnswers = await window.driver.executeAsyncScript(
      `const [script, done] = arguments;
       (async () => {
         const answers = [];
         for (const { cmd, args } of script) {
           answers.push(await window.__VORAMELINE_HOST__.invoke(cmd, args).then((ok) => ({ ok }), (err) => ({ err })));
         }
         // Serialised here: the driver's own transport does not keep key order.
         return JSON.stringify(answers);
       })().then(done, (error) => done(String(error)));`,
      script,
    );
    expect(pageAnswers).toBe(JSON.stringify(stdioAnswers));
  }, 60_000);

  it('the in-memory host that client tests use answers like the real one', async () => {
    const fake = await throughFakeHost('');
    for (let i = 0; i < script.length; i++) {
      expect(JSON.stringify(fake[i]), `${i}: ${script[i]?.cmd}`).toBe(JSON.stringify(stdioAnswers[i]));
    }
  });
});
