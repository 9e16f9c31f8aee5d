import { describe, expect, it } from 'vitest';
import { openBrowserCacheStore } from './browser-cache-store';
import type { OfficialPart } from '../content/catalogue-build';
import { CACHE_DATABASE_NAME, CACHE_OBJECT_STORE, createCatalogueCache } from '../content/catalogue-cache';

type Handler = (() => void) | null;
interface FakeRequest {
  result?: unknown;
  error?: unknown;
  onsuccess?: Handler;
  onerror?: Handler;
  onupgradeneeded?: Handler;
}

/** Just enough of an indexed database: named databases of out-of-line-keyed stores, answering asynchronously. */
function fakeIndexedDb(faults: { open?: boolean; write?: boolean } = {}) {
  const databases = new Map<string, { version: number; stores: Map<string, Map<string, unknown>> }>();
  const created: string[] = [];
  const factory = {
    open(name: string, version: number) {
      const request: FakeRequest = {};
      queueMicrotask(() => {
        if (faults.open) {
          request.error = new Error('refused');
          request.onerror?.();
          return;
        }
        const data = databases.get(name) ?? { version: 0, stores: new Map<string, Map<string, unknown>>() };
        databases.set(name, data);
        request.result = {
          objectStoreNames: { contains: (store: string) => data.stores.has(store) },
          createObjectStore(store: string) {
            created.push(`${name}/${store}`);
            data.stores.set(store, new Map());
          },
          transaction(store: string, mode: 'readonly' | 'readwrite') {
            const records = data.stores.get(store);
            if (records === undefined) throw new Error('NotFoundError');
            const transaction: { oncomplete?: Handler; onabort?: Handler; onerror?: Handler; objectStore(): unknown } = {
              objectStore: () => ({
                get(key: string) {
                  const get: FakeRequest = {};
                  queueMicrotask(() => {
                    get.result = structuredClone(records.get(key));
                    get.onsuccess?.();
                  });
                  return get;
                },
                put(value: unknown, key: string) {
                  if (mode !== 'readwrite') throw new Error('ReadOnlyError');
                  queueMicrotask(() => {
                    if (faults.write) return transaction.onabort?.();
                    records.set(key, structuredClone(value));
                    transaction.oncomplete?.();
                  });
                  return {};
                },
              }),
            };
            return transaction;
          },
        };
        if (data.version < version) {
          data.version = version;
          request.onupgradeneeded?.();
        }
        request.onsuccess?.();
      });
      return request;
    },
  };
  return { factory: factory as unknown as IDBFactory, databases, created };
}

const part: OfficialPart = {
  contents: [],
  compositions: [{ id: 'p', title: 'Pratique', description: '', version: '1.0.0', updateNote: '', items: [] }],
  documents: new Map(),
};
const now = () => new Date('2026-12-13T14:00:00.000Z');

describe('openBrowserCacheStore', () => {
  it('keeps records by account id in its own database, creating the store once', async () => {
    const idb = fakeIndexedDb();
    const first = createCatalogueCache({ store: openBrowserCacheStore(idb.factory), local: null, now });
    expect(await first.save('acc', part, [])).toBe('2026-12-13T14:00:00.000Z');

    const second = createCatalogueCache({ store: openBrowserCacheStore(idb.factory), local: null, now });
    expect((await second.load('acc'))?.catalogue.compositions).toEqual(part.compositions);
    expect(idb.created).toEqual([`${CACHE_DATABASE_NAME}/${CACHE_OBJECT_STORE}`]);
    expect([...(idb.databases.get(CACHE_DATABASE_NAME)?.stores.get(CACHE_OBJECT_STORE)?.keys() ?? [])]).toEqual(['acc']);
  });

  it('is absent without an indexed database, and its failures read as no cache', async () => {
    expect(openBrowserCacheStore(undefined)).toBeNull();
    const closed = createCatalogueCache({ store: openBrowserCacheStore(fakeIndexedDb({ open: true }).factory), local: null, now });
    expect(await closed.save('acc', part, [])).toBe('');
    expect(await closed.load('acc')).toBeNull();
    const readOnly = createCatalogueCache({ store: openBrowserCacheStore(fakeIndexedDb({ write: true }).factory), local: null, now });
    expect(await readOnly.save('acc', part, [])).toBe('');
    expect(await readOnly.load('acc')).toBeNull();
  });
});
