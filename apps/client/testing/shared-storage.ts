// One local storage shared by several tabs: like the browser, a write announces itself as a
// `storage` event to the other tabs only.

import { createMemoryStorage, type KeyStore, type StorageEvents } from '../library/account/workspace';

type Listener = Parameters<StorageEvents['addEventListener']>[1];

export function sharedStorage(items: KeyStore = createMemoryStorage()) {
  const tabs = new Set<Set<Listener>>();
  return {
    items,
    /** A new tab's view of the storage; `close` stops it hearing the others. */
    tab(): { storage: KeyStore; storageEvents: StorageEvents; close(): void } {
      const mine = new Set<Listener>();
      tabs.add(mine);
      const announce = (key: string) => {
        for (const tab of tabs) if (tab !== mine) for (const listener of tab) listener({ key });
      };
      return {
        storage: {
          get length() {
            return items.length;
          },
          key: (index) => items.key(index),
          getItem: (key) => items.getItem(key),
          setItem: (key, value) => (items.setItem(key, value), announce(key)),
          removeItem: (key) => (items.removeItem(key), announce(key)),
        },
        storageEvents: {
          addEventListener: (_, listener) => void mine.add(listener),
          removeEventListener: (_, listener) => void mine.delete(listener),
        },
        close: () => void tabs.delete(mine),
      };
    },
  };
}
