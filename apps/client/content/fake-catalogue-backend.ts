// An in-memory backend for the live catalogue build: it publishes rows and stored files, signs paths
// and serves their bytes, and records every signing batch and fetch so that tests can tell what the
// build asked for.

import { webCryptoSha256, type CatalogueBackend, type CatalogueRow, type FetchedBytes, type SignedUrlAnswer } from './catalogue-build';

const SIGNED_PREFIX = 'https://storage.test/sign/';

export interface FakeCatalogueBackend extends CatalogueBackend {
  accountId: string | null;
  rows: CatalogueRow[];
  practices: Record<string, unknown>[];
  categories: unknown;
  /** Stored files by storage path. */
  files: Map<string, Uint8Array>;
  /** Paths left unsigned in the answers (an answer with an error). */
  unsignable: Set<string>;
  /** Each signing call's paths, in call order. */
  signCalls: string[][];
  fetched: string[];
  /** When set, the matching procedure rejects with this message. */
  failures: Partial<Record<'rows' | 'practices' | 'categories' | 'sign', string>>;
  fetchStatus: number;
}

export function createFakeCatalogueBackend(): FakeCatalogueBackend {
  const backend: FakeCatalogueBackend = {
    accountId: 'account-1',
    rows: [],
    practices: [],
    categories: [],
    files: new Map(),
    unsignable: new Set(),
    signCalls: [],
    fetched: [],
    failures: {},
    fetchStatus: 200,
    signedInAccountId: () => backend.accountId,
    activeCatalogueRows: async () => answer('rows', backend.rows),
    activeOfficialPractices: async () => answer('practices', backend.practices),
    contentCategories: async () => answer('categories', backend.categories),
    async signUrls(_bucket, paths, _expiresIn): Promise<SignedUrlAnswer[]> {
      backend.signCalls.push([...paths]);
      answer('sign', null);
      return paths.map((path) =>
        backend.unsignable.has(path)
          ? { path, signedUrl: null, error: 'Object not found' }
          : { path, signedUrl: SIGNED_PREFIX + encodeURIComponent(path), error: null },
      );
    },
    async fetchBytes(url): Promise<FetchedBytes> {
      backend.fetched.push(url);
      const bytes = backend.files.get(decodeURIComponent(url.slice(SIGNED_PREFIX.length)));
      if (backend.fetchStatus !== 200) return { status: backend.fetchStatus, bytes: new Uint8Array() };
      return bytes === undefined ? { status: 404, bytes: new Uint8Array() } : { status: 200, bytes };
    },
  };

  function answer<T>(procedure: keyof FakeCatalogueBackend['failures'], value: T): T {
    const message = backend.failures[procedure];
    if (message !== undefined) throw new Error(message);
    return value;
  }

  return backend;
}

export interface PublishedText {
  contentId: string;
  /** The stored bytes, or a document to serialise. */
  body: Uint8Array | unknown;
  title?: string;
  versionNumber?: number;
  /** Overrides of the row's columns, applied after the stored file's size and digest. */
  columns?: CatalogueRow;
}

/** Stores a structured text and returns its catalogue row, with the file's true size and digest. */
export async function publishText(backend: FakeCatalogueBackend, text: PublishedText): Promise<CatalogueRow> {
  const bytes = text.body instanceof Uint8Array ? text.body : new TextEncoder().encode(JSON.stringify(text.body));
  const path = `contents/${text.contentId}/structured.json`;
  backend.files.set(path, bytes);
  const row: CatalogueRow = {
    content_id: text.contentId,
    title: text.title ?? text.contentId,
    description: `Description de ${text.contentId}`,
    kind: 'liturgical_text',
    category_label: 'Texte liturgique',
    library_usage: 'standalone',
    library_categories: [],
    library_tags: [],
    library_deities: [],
    version_number: text.versionNumber ?? 1,
    version_label: '',
    published_at: '2026-12-01T10:00:00+00:00',
    update_importance: 'new',
    update_note: 'Première version publiée.',
    resource_id: `structured-text:${text.contentId}`,
    resource_key: 'texte',
    resource_kind: 'structured_text',
    resource_role: 'attachment',
    resource_title: `Texte de ${text.contentId}`,
    is_primary: true,
    download_allowed: true,
    offline_policy: 'optional',
    byte_size: bytes.byteLength,
    mime_type: 'application/vnd.vorameline.document+json',
    sha256: await webCryptoSha256(bytes),
    location_type: 'storage',
    storage_path: path,
    external_url: null,
    ...text.columns,
  };
  backend.rows.push(row);
  return row;
}
