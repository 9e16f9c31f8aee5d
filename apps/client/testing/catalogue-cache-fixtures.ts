// A published part and in-memory stores for the catalogue cache's tests, in the browser and in the vault.

import type { ContentCategory } from '../content/catalogue';
import { buildOfficialPart, type OfficialPart } from '../content/catalogue-build';
import type { CacheRecordStore, LocalKeyStore } from '../content/catalogue-cache';
import type { BlockDocument } from '../content/documents';
import { createFakeCatalogueBackend, publishText } from '../content/fake-catalogue-backend';

export const document: BlockDocument = {
  schema: 'vorameline.document',
  version: 1,
  language: 'fr',
  title: 'Prière du soir',
  blocks: [{ type: 'paragraph', content: [{ type: 'text', text: 'Que la paix soit sur ce lieu.' }] }],
};
export const categories: ContentCategory[] = [{ id: 'rite', label: 'Rite', description: '', enabled: true, sortOrder: 1 }];
export const savedAt = '2026-12-13T14:00:00.000Z';
export const now = () => new Date(savedAt);

export function memoryStore(): CacheRecordStore & { records: Map<string, unknown>; failing: boolean } {
  const records = new Map<string, unknown>();
  const store = {
    records,
    failing: false,
    get: async (key: string) => {
      if (store.failing) throw new Error('Lecture du cache impossible.');
      return structuredClone(records.get(key));
    },
    put: async (key: string, value: unknown) => {
      if (store.failing) throw new Error('Écriture du cache impossible.');
      records.set(key, structuredClone(value));
    },
  };
  return store;
}

export function memoryLocal(): LocalKeyStore & { items: Map<string, string> } {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

/** A live part with one structured text and one audio resource, both with signed URLs. */
export async function livePart(): Promise<OfficialPart> {
  const backend = createFakeCatalogueBackend();
  const row = await publishText(backend, { contentId: 'soir', body: document });
  backend.rows.push({ ...row, resource_id: 'audio:soir', resource_kind: 'audio', storage_path: 'audio/soir.mp3', download_allowed: null, offline_policy: 'online_only' });
  return buildOfficialPart(backend, null);
}
