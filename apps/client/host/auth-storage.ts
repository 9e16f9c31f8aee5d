// On the desktop the backend client's session is kept by the host in the credential store,
// not in the web view's storage in the clear. This is the storage object the auth client is
// given there (its interface: getItem, setItem, removeItem, possibly asynchronous).

import type { HostBridge } from './runtime';

export interface SessionStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export function createHostSessionStorage(invoke: HostBridge['invoke']): SessionStorage {
  return {
    getItem: async (key) => {
      const value = await invoke('desktop_auth_storage_get', { request: { key } });
      return typeof value === 'string' ? value : null;
    },
    setItem: async (key, value) => {
      await invoke('desktop_auth_storage_set', { request: { key, value } });
    },
    removeItem: async (key) => {
      await invoke('desktop_auth_storage_remove', { request: { key } });
    },
  };
}

// Opens a link from the backend in the member's browser (the host accepts http and https only).
export function openExternalLink(invoke: HostBridge['invoke'], url: string): Promise<unknown> {
  return invoke('open_external_link', { request: { url } });
}
