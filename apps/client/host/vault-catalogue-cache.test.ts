import { describe, expect, it } from 'vitest';
import { createCatalogueCache } from '../content/catalogue-cache';
import { categories, livePart, memoryStore, now, savedAt } from '../testing/catalogue-cache-fixtures';
import { createFakeHost } from './fake-host';
import type { DesktopAccountImport } from './records';
import { createStructuredDataAdapter } from './structured-data';

describe('vault catalogue cache', () => {
  const snapshot: DesktopAccountImport = {
    personalData: {
      schema: 'vorameline.personal-data',
      version: 1,
      compositions: [],
      readerSettings: { fontScale: 100, lineHeight: 1.5, sideMarginPercent: 4, backgroundMode: 'white', tocDepth: 2, autoSpeedIndex: 3 },
      acknowledgedNewContentIds: [],
      acknowledgedContentVersions: {},
    },
    libraryPreferences: { schema: 'vorameline.library-preferences', version: 1, favorites: [] },
    readerDocumentSettings: {},
  };

  function desktop() {
    const host = createFakeHost();
    const adapter = createStructuredDataAdapter((command, args) => host.invoke(command, args));
    const store = memoryStore();
    const order: string[] = [];
    const cache = createCatalogueCache({
      store,
      local: null,
      now,
      vault: {
        adapter,
        async prepareAccount(accountId) {
          order.push('prepare');
          await adapter.importAccount(accountId, 1, snapshot);
          await adapter.confirmMigration(accountId, 1);
        },
        async enqueue(_accountId, task) {
          order.push('queue');
          return task();
        },
      },
    });
    return { host, store, cache, order };
  }

  it('writes the vault record with signed URLs, then the browser copy without, and reads the vault', async () => {
    const { host, store, cache, order } = desktop();
    const part = await livePart();
    expect(await cache.save('acc', part, categories)).toBe(savedAt);
    expect(order).toEqual(['prepare', 'queue']);
    const record = host.state.accounts.get('acc')?.catalogueCache;
    expect(record?.savedAt).toBe(savedAt);
    expect(record?.catalogueJson).toContain('storage.test');
    expect(JSON.parse(record?.categoriesJson ?? '')).toEqual(categories);
    expect(JSON.stringify(store.records.get('acc'))).not.toContain('storage.test');

    store.records.clear();
    const loaded = await cache.load('acc');
    expect(loaded?.catalogue.contents).toEqual(part.contents);
    expect(loaded?.catalogue.documents).toEqual(part.documents);
    expect(loaded?.categories).toEqual(categories);
  });

  it('has no cache for an account the vault holds none for, or when the vault is closed', async () => {
    const { host, cache } = desktop();
    await cache.save('acc', await livePart(), categories);
    expect(await cache.load('other')).toBeNull();
    host.state.unavailable = 'coffre fermé';
    expect(await cache.load('acc')).toBeNull();
    await expect(cache.save('acc', await livePart(), categories)).rejects.toThrow('coffre fermé');
  });
});
