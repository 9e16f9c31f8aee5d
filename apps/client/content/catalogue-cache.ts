// The cached copy of the official part, so that the library shows at start-up before (or without)
// the live build. The browser store stands for the web view's indexed database and the local store
// for its local storage; on the desktop runtime the vault's record is the one read, and the browser
// copy is kept as a second chance. Reads never fail: a damaged or foreign record is no cache.

import { isDownloadAllowed, type CompositionEntry, type ContentCategory, type WorkingContentEntry } from './catalogue';
import {
  buildOfficialPart,
  loadCategories,
  type BuildOptions,
  type CatalogueBackend,
  type OfficialPart,
} from './catalogue-build';
import type { StructuredDocument } from './documents';
import { isRecord } from './json-values';

export const CACHE_DATABASE_NAME = 'vorameline-official-cache';
export const CACHE_DATABASE_VERSION = 1;
export const CACHE_OBJECT_STORE = 'published-catalogues';
export const SERVER_CATALOGUE_CACHE_SCHEMA = 'vorameline.server-catalogue-cache';
export const SERVER_CATALOGUE_CACHE_VERSION = 1;
export const LAST_ACCOUNT_KEY = 'vorameline.last-server-account.v1';

/** The browser store's own failures; the cache swallows them, so they never reach the member. */
export const CACHE_STORE_MESSAGES = {
  read: 'Lecture du cache impossible.',
  write: 'Écriture du cache impossible.',
  open: 'Le cache local ne peut pas être ouvert.',
} as const;

/** The object store "published-catalogues", keyed by account id. */
export interface CacheRecordStore {
  get(key: string): Promise<unknown>;
  put(key: string, value: unknown): Promise<void>;
}

/** The web view's local storage. */
export interface LocalKeyStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The vault's record of an account's cached part; `catalogueJson` and `categoriesJson` are JSON texts, kept verbatim. */
export interface DesktopCatalogueCacheRecord {
  savedAt: string;
  catalogueJson: string;
  categoriesJson: string;
}

/** What the cache needs of the vault; the host's structured-data adapter provides it. */
export interface VaultCatalogueStore {
  loadAccount(accountId: string): Promise<{ catalogueCache: DesktopCatalogueCacheRecord | null }>;
  replaceCatalogueCache(accountId: string, cache: DesktopCatalogueCacheRecord | null): Promise<void>;
}

/** The desktop vault: its store, and the account's preparation and write queue owned by the account layer. */
export interface VaultCache {
  adapter: VaultCatalogueStore;
  prepareAccount?(accountId: string): Promise<void>;
  enqueue?<T>(accountId: string, task: () => Promise<T>): Promise<T>;
}

export interface ServerCatalogueCacheRecord {
  schema: typeof SERVER_CATALOGUE_CACHE_SCHEMA;
  version: typeof SERVER_CATALOGUE_CACHE_VERSION;
  accountId: string;
  savedAt: string;
  contents: WorkingContentEntry[];
  compositions: CompositionEntry[];
  documents: [string, StructuredDocument][];
  categories: ContentCategory[];
}

export interface CachedOfficialPart {
  savedAt: string;
  catalogue: OfficialPart;
  categories: ContentCategory[];
}

export interface CatalogueCache {
  load(accountId: string): Promise<CachedOfficialPart | null>;
  /** The saved-at time; empty when nothing was saved. A vault refusal rejects with the host's message. */
  save(accountId: string, part: OfficialPart, categories: readonly ContentCategory[]): Promise<string>;
  readLastAccount(): string | null;
  writeLastAccount(accountId: string): void;
  clearLastAccount(): void;
}

export interface CatalogueCacheOptions {
  /** Null when the indexed database could not be opened. */
  store: CacheRecordStore | null;
  local: LocalKeyStore | null;
  /** Present on the desktop runtime only. */
  vault?: VaultCache | null;
  now?: () => Date;
}


/** A copy without signed URLs: they expire, and the browser copy must hold nothing that opens a file. */
function withoutAccessUrls(contents: readonly WorkingContentEntry[]): WorkingContentEntry[] {
  return contents.map((content) => ({
    ...content,
    resources: content.resources.map(({ accessUrl: _dropped, ...resource }) => resource),
  }));
}

/** Reads the stored lists of a cached part, dropping whatever a valid save could not have written. */
function readCachedPart(contents: unknown[], compositions: unknown[], documents: unknown[]): OfficialPart {
  const pairs = documents.filter(
    (pair): pair is [string, StructuredDocument] =>
      Array.isArray(pair) && pair.length === 2 && typeof pair[0] === 'string' && isRecord(pair[1]),
  );
  const readContents = contents
    .filter((content): content is Record<string, unknown> => isRecord(content) && Array.isArray(content.resources))
    .map((content) => ({
      ...content,
      resources: (content.resources as unknown[]).filter(isRecord).map(({ offlinePolicy, ...resource }) => ({
        ...resource,
        downloadAllowed: isDownloadAllowed(resource.downloadAllowed, offlinePolicy),
      })),
    })) as unknown as WorkingContentEntry[];
  return {
    contents: readContents,
    compositions: compositions.filter(isRecord) as unknown as CompositionEntry[],
    documents: new Map(pairs),
  };
}

const categoryList = (value: unknown): ContentCategory[] =>
  Array.isArray(value) ? (value.filter(isRecord) as unknown as ContentCategory[]) : [];

/** A browser record, accepted only when it is whole and belongs to the account asked for. */
export function readBrowserCacheRecord(value: unknown, accountId: string): CachedOfficialPart | null {
  if (
    !isRecord(value) ||
    value.schema !== SERVER_CATALOGUE_CACHE_SCHEMA ||
    value.version !== SERVER_CATALOGUE_CACHE_VERSION ||
    value.accountId !== accountId ||
    typeof value.savedAt !== 'string' ||
    !Array.isArray(value.contents) ||
    !Array.isArray(value.compositions) ||
    !Array.isArray(value.documents)
  ) {
    return null;
  }
  return {
    savedAt: value.savedAt,
    catalogue: readCachedPart(value.contents, value.compositions, value.documents),
    categories: categoryList(value.categories),
  };
}

export function createCatalogueCache(options: CatalogueCacheOptions): CatalogueCache {
  const now = options.now ?? (() => new Date());
  const { store, local } = options;
  const vault = options.vault ?? null;

  async function loadFromVault(accountId: string): Promise<CachedOfficialPart | null> {
    if (vault === null) return null;
    const record = (await vault.adapter.loadAccount(accountId)).catalogueCache;
    if (record === null || typeof record.savedAt !== 'string') return null;
    const catalogue: unknown = JSON.parse(record.catalogueJson);
    if (
      !isRecord(catalogue) ||
      !Array.isArray(catalogue.contents) ||
      !Array.isArray(catalogue.compositions) ||
      !Array.isArray(catalogue.documents)
    ) {
      return null;
    }
    return {
      savedAt: record.savedAt,
      catalogue: readCachedPart(catalogue.contents, catalogue.compositions, catalogue.documents),
      categories: categoryList(JSON.parse(record.categoriesJson)),
    };
  }

  async function saveToBrowser(accountId: string, part: OfficialPart, categories: readonly ContentCategory[], savedAt: string): Promise<string> {
    if (store === null) return '';
    const record: ServerCatalogueCacheRecord = {
      schema: SERVER_CATALOGUE_CACHE_SCHEMA,
      version: SERVER_CATALOGUE_CACHE_VERSION,
      accountId,
      savedAt,
      contents: withoutAccessUrls(part.contents),
      compositions: part.compositions.map((composition) => ({ ...composition })),
      documents: [...part.documents],
      categories: categories.map((category) => ({ ...category })),
    };
    try {
      await store.put(accountId, record);
      return savedAt;
    } catch {
      return '';
    }
  }

  return {
    async load(accountId) {
      const id = accountId.trim();
      if (id === '') return null;
      try {
        if (vault !== null) return await loadFromVault(id);
        return store === null ? null : readBrowserCacheRecord(await store.get(id), id);
      } catch {
        return null;
      }
    },

    async save(accountId, part, categories) {
      const id = accountId.trim();
      if (id === '') return '';
      const savedAt = now().toISOString();
      if (vault === null) return saveToBrowser(id, part, categories, savedAt);
      await vault.prepareAccount?.(id);
      const cache = {
        savedAt,
        catalogueJson: JSON.stringify({
          contents: part.contents,
          compositions: part.compositions,
          documents: [...part.documents],
        }),
        categoriesJson: JSON.stringify(categories),
      };
      const replace = () => vault.adapter.replaceCatalogueCache(id, cache);
      await (vault.enqueue ? vault.enqueue(id, replace) : replace());
      await saveToBrowser(id, part, categories, savedAt);
      return savedAt;
    },

    readLastAccount() {
      try {
        const value = local?.getItem(LAST_ACCOUNT_KEY)?.trim() ?? '';
        return value === '' ? null : value;
      } catch {
        return null;
      }
    },

    writeLastAccount(accountId) {
      const id = accountId.trim();
      if (id === '') local?.removeItem(LAST_ACCOUNT_KEY);
      else local?.setItem(LAST_ACCOUNT_KEY, id);
    },

    clearLastAccount() {
      local?.removeItem(LAST_ACCOUNT_KEY);
    },
  };
}

export interface RefreshedOfficialPart {
  part: OfficialPart;
  categories: ContentCategory[];
  /** Empty when nothing was cached. */
  savedAt: string;
}

/**
 * A live build followed by its cache write, as one task: a shell that stops waiting (its time limit
 * for what it shows) does not stop the write, so a member on a slow link gets the live library at a
 * later start. A failed category load keeps the previous categories; a failed cache write keeps the
 * built part.
 */
export async function refreshOfficialPart(input: {
  backend: CatalogueBackend | null;
  cache: CatalogueCache;
  previous: OfficialPart | null;
  previousCategories: readonly ContentCategory[];
  options?: BuildOptions;
}): Promise<RefreshedOfficialPart> {
  const { backend, cache, previous, previousCategories } = input;
  const accountId = backend?.signedInAccountId() ?? null;
  if (backend === null || accountId === null) {
    return { part: await buildOfficialPart(backend, previous, input.options), categories: [...previousCategories], savedAt: '' };
  }
  const [part, categories] = await Promise.all([
    buildOfficialPart(backend, previous, input.options),
    loadCategories(backend).catch(() => [...previousCategories]),
  ]);
  const savedAt = await cache.save(accountId, part, categories).catch(() => '');
  return { part, categories, savedAt };
}
