import { describe, expect, it } from 'vitest';
import { createCatalogueCache, LAST_ACCOUNT_KEY, refreshOfficialPart, SERVER_CATALOGUE_CACHE_SCHEMA } from './catalogue-cache';
import { createFakeCatalogueBackend, publishText } from './fake-catalogue-backend';
import { categories, document, livePart, memoryLocal, memoryStore, now, savedAt } from '../testing/catalogue-cache-fixtures';

describe('browser catalogue cache', () => {
  it('round-trips the official part without signed URLs', async () => {
    const store = memoryStore();
    const cache = createCatalogueCache({ store, local: null, now });
    const part = await livePart();
    expect(part.contents[0]?.resources.every((resource) => resource.accessUrl !== undefined)).toBe(true);

    expect(await cache.save(' acc ', part, categories)).toBe(savedAt);
    expect(JSON.stringify(store.records.get('acc'))).not.toContain('storage.test');
    const loaded = await cache.load('acc');
    expect(loaded?.savedAt).toBe(savedAt);
    expect(loaded?.categories).toEqual(categories);
    expect(loaded?.catalogue.documents.get('server:soir')).toEqual(document);
    expect(loaded?.catalogue.contents[0]?.resources.map((resource) => [resource.id, resource.downloadAllowed, resource.accessUrl])).toEqual([
      ['structured-text:soir', true, undefined],
      ['audio:soir', false, undefined],
    ]);
  });

  it.each<[string, (record: Record<string, unknown>) => unknown]>([
    ['saved for another account', (record) => ({ ...record, accountId: 'other' })],
    ['of another schema', (record) => ({ ...record, schema: 'vorameline.catalogue' })],
    ['of another version', (record) => ({ ...record, version: 2 })],
    ['without a saved-at text', (record) => ({ ...record, savedAt: 12 })],
    ['without a document list', (record) => ({ ...record, documents: {} })],
    ['not an object', () => 'cache'],
  ])('ignores a record %s', async (_case, damage) => {
    const store = memoryStore();
    const cache = createCatalogueCache({ store, local: null, now });
    await cache.save('acc', await livePart(), categories);
    store.records.set('acc', damage(store.records.get('acc') as Record<string, unknown>));
    expect(await cache.load('acc')).toBeNull();
  });

  it('drops damaged entries and reads download rights from a stored policy', async () => {
    const store = memoryStore();
    store.records.set('acc', {
      schema: SERVER_CATALOGUE_CACHE_SCHEMA,
      version: 1,
      accountId: 'acc',
      savedAt,
      contents: [
        { id: 'a', resources: [{ id: 'r1', offlinePolicy: 'online_only' }, { id: 'r2', offlinePolicy: 'online_only', downloadAllowed: true }, { id: 'r3' }] },
        { id: 'no-resources' },
      ],
      compositions: [],
      documents: [['server:a', document], ['server:b', 'texte'], [1, document]],
    });
    const loaded = await createCatalogueCache({ store, local: null }).load('acc');
    expect(loaded?.categories).toEqual([]);
    expect(loaded?.catalogue.contents).toEqual([
      { id: 'a', resources: [{ id: 'r1', downloadAllowed: false }, { id: 'r2', downloadAllowed: true }, { id: 'r3', downloadAllowed: true }] },
    ]);
    expect([...(loaded?.catalogue.documents.keys() ?? [])]).toEqual(['server:a']);
  });

  it('answers nothing, silently, on a missing or failing store or a blank account', async () => {
    const part = await livePart();
    const failing = memoryStore();
    failing.failing = true;
    for (const store of [null, failing]) {
      const cache = createCatalogueCache({ store, local: null, now });
      expect(await cache.save('acc', part, categories)).toBe('');
      expect(await cache.load('acc')).toBeNull();
    }
    const cache = createCatalogueCache({ store: memoryStore(), local: null, now });
    expect(await cache.save('  ', part, categories)).toBe('');
    expect(await cache.load('')).toBeNull();
  });

  it('keeps the last account trimmed under its key, and forgets it', () => {
    const local = memoryLocal();
    const cache = createCatalogueCache({ store: null, local });
    expect(cache.readLastAccount()).toBeNull();
    cache.writeLastAccount('  acc-7 ');
    expect(local.items.get(LAST_ACCOUNT_KEY)).toBe('acc-7');
    expect(cache.readLastAccount()).toBe('acc-7');
    cache.clearLastAccount();
    expect(cache.readLastAccount()).toBeNull();
  });
});

describe('refreshOfficialPart', () => {
  it('still writes the cache when the caller stopped waiting before the build ended', async () => {
    const backend = createFakeCatalogueBackend();
    await publishText(backend, { contentId: 'soir', body: document });
    backend.categories = [{ id: 'rite', label: 'Rite', description: '', sort_order: 1 }];
    let release = (): void => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const rows = backend.activeCatalogueRows;
    backend.activeCatalogueRows = async () => {
      await gate;
      return rows();
    };
    const store = memoryStore();
    const cache = createCatalogueCache({ store, local: null, now });

    const refresh = refreshOfficialPart({ backend, cache, previous: null, previousCategories: [] });
    // The shell's time limit fires here and it shows the cached library; the build goes on.
    expect(store.records.size).toBe(0);
    release();
    await refresh;
    expect((await cache.load('account-1'))?.catalogue.contents.map((content) => content.id)).toEqual(['soir']);
    expect((await cache.load('account-1'))?.categories).toEqual(categories);
  });

  it('lets a later start rebuild from the cached part without fetching its texts again', async () => {
    const backend = createFakeCatalogueBackend();
    await publishText(backend, { contentId: 'soir', body: document });
    const store = memoryStore();
    await refreshOfficialPart({ backend, cache: createCatalogueCache({ store, local: null, now }), previous: null, previousCategories: [] });
    backend.signCalls = [];
    backend.fetched = [];

    // A new session: nothing in memory but the browser store.
    const cache = createCatalogueCache({ store, local: null, now });
    const cached = await cache.load('account-1');
    const { part } = await refreshOfficialPart({ backend, cache, previous: cached?.catalogue ?? null, previousCategories: cached?.categories ?? [] });
    expect([backend.signCalls, backend.fetched]).toEqual([[], []]);
    expect(part.documents.get('server:soir')).toEqual(document);
  });

  it('keeps the previous categories when they cannot be loaded, and caches nothing when the build fails', async () => {
    const backend = createFakeCatalogueBackend();
    backend.failures.categories = 'indisponible';
    const store = memoryStore();
    const cache = createCatalogueCache({ store, local: null, now });
    const refreshed = await refreshOfficialPart({ backend, cache, previous: null, previousCategories: categories });
    expect(refreshed).toMatchObject({ categories, savedAt });

    backend.failures.rows = 'permission denied';
    store.records.clear();
    await expect(refreshOfficialPart({ backend, cache, previous: null, previousCategories: [] })).rejects.toThrow('permission denied');
    expect(store.records.size).toBe(0);
  });
});
