// The browser store of the catalogue cache over the web view's indexed database. The cache treats
// every failure here as "no cache", so these messages stay internal.

import { CACHE_DATABASE_NAME, CACHE_DATABASE_VERSION, CACHE_OBJECT_STORE, CACHE_STORE_MESSAGES, type CacheRecordStore } from '../content/catalogue-cache';

function settle<T>(request: IDBRequest<T>, message: string): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(new Error(message, { cause: request.error }));
  });
}

/** The store, or null where the web view has no indexed database. The database opens at first use. */
export function openBrowserCacheStore(factory: IDBFactory | undefined = globalThis.indexedDB): CacheRecordStore | null {
  if (factory === undefined) return null;
  let opened: Promise<IDBDatabase> | null = null;

  function database(): Promise<IDBDatabase> {
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open(CACHE_DATABASE_NAME, CACHE_DATABASE_VERSION);
      request.onupgradeneeded = () => {
        // Account ids are the keys, given at each write.
        if (!request.result.objectStoreNames.contains(CACHE_OBJECT_STORE)) request.result.createObjectStore(CACHE_OBJECT_STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(new Error(CACHE_STORE_MESSAGES.open, { cause: request.error }));
      request.onblocked = () => reject(new Error(CACHE_STORE_MESSAGES.open));
    }).catch((error: unknown) => {
      // A later use tries again: the database may have been blocked only for a moment.
      opened = null;
      throw error;
    });
    return opened;
  }

  return {
    async get(key) {
      const db = await database();
      return settle(db.transaction(CACHE_OBJECT_STORE, 'readonly').objectStore(CACHE_OBJECT_STORE).get(key), CACHE_STORE_MESSAGES.read);
    },
    async put(key, value) {
      const db = await database();
      const transaction = db.transaction(CACHE_OBJECT_STORE, 'readwrite');
      transaction.objectStore(CACHE_OBJECT_STORE).put(value, key);
      await new Promise<void>((resolve, reject) => {
        transaction.oncomplete = () => resolve();
        transaction.onerror = () => reject(new Error(CACHE_STORE_MESSAGES.write, { cause: transaction.error }));
        transaction.onabort = () => reject(new Error(CACHE_STORE_MESSAGES.write, { cause: transaction.error }));
      });
    },
  };
}
