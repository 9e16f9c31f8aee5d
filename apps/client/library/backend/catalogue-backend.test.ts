import { afterEach, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { buildOfficialPart, CONTENT_RESOURCES_BUCKET, webCryptoSha256 } from '../../content/catalogue-build';
import { connectCatalogueBackend, type LiveCatalogueBackend } from './catalogue-backend';
import { createBackendClient, type BackendClient } from './client';
import { readBackendConfiguration } from './configuration';
import {
  createFakeBackendHttp,
  FAKE_BACKEND_URL,
  FAKE_PUBLISHABLE_KEY,
  FAKE_USER_ID,
  memorySessionStore,
  route,
  sessionAnswer,
  type FakeBackendHttp,
  type FakeRoute,
} from './fake-backend-http';

const SIGN_PATH = `/storage/v1/object/sign/${CONTENT_RESOURCES_BUCKET}`;
const opened: Array<{ client: BackendClient; backend: LiveCatalogueBackend }> = [];

afterEach(async () => {
  for (const { client, backend } of opened.splice(0)) {
    backend.dispose();
    await client.auth.stopAutoRefresh();
  }
});

async function connect(routes: FakeRoute[], signedIn = true) {
  const http = createFakeBackendHttp([route('POST', '/auth/v1/token', () => sessionAnswer()), ...routes]);
  const client = createBackendClient(readBackendConfiguration(FAKE_BACKEND_URL, FAKE_PUBLISHABLE_KEY, 'test'), {
    runtime: 'web',
    storage: memorySessionStore(),
    fetch: http.fetch,
    webSocket: WebSocket,
  })!;
  if (signedIn) await client.auth.signInWithPassword({ email: 'membre@example.test', password: 'secret' });
  const backend = await connectCatalogueBackend(client, { fetch: http.fetch });
  opened.push({ client, backend });
  return { http, client, backend };
}

/** Signs each path as the local backend does: relative to the storage root, `?` included, not encoded. */
const signing = route('POST', SIGN_PATH, (request) => ({
  json: (request.body as { paths: string[] }).paths.map((path) =>
    path.startsWith('missing/')
      ? { path, signedURL: null, error: 'Either the object does not exist or you do not have access to it' }
      : { path, signedURL: `/object/sign/${CONTENT_RESOURCES_BUCKET}/${path}?token=t-${path.length}`, error: null },
  ),
}));

function storedFiles(files: Record<string, Uint8Array>): FakeRoute {
  return (request) => {
    const prefix = `${SIGN_PATH}/`;
    if (request.method !== 'GET' || !request.url.pathname.startsWith(prefix)) return undefined;
    const bytes = files[decodeURIComponent(request.url.pathname.slice(prefix.length))];
    return bytes === undefined ? { status: 400, json: { statusCode: '404', error: 'not_found', message: 'Object not found' } } : { bytes };
  };
}

describe('connectCatalogueBackend', () => {
  it('follows the signed-in account', async () => {
    const { client, backend } = await connect([route('POST', '/auth/v1/logout', () => ({ status: 204 }))]);
    expect(backend.signedInAccountId()).toBe(FAKE_USER_ID);
    await client.auth.signOut({ scope: 'global' });
    expect(backend.signedInAccountId()).toBeNull();
  });

  it('knows nobody is signed in before any sign-in', async () => {
    const { backend } = await connect([], false);
    expect(backend.signedInAccountId()).toBeNull();
  });

  it('calls the three catalogue functions and rejects with their message', async () => {
    const { http, backend } = await connect([
      route('POST', '/rest/v1/rpc/get_active_catalogue_binary', () => ({ json: [{ content_id: 'a' }] })),
      route('POST', '/rest/v1/rpc/get_active_official_practices', () => ({ json: [] })),
      route('POST', '/rest/v1/rpc/get_content_categories', () => ({
        status: 403,
        json: { code: '42501', message: 'permission denied for function get_content_categories' },
      })),
    ]);
    expect(await backend.activeCatalogueRows()).toEqual([{ content_id: 'a' }]);
    expect(await backend.activeOfficialPractices()).toEqual([]);
    await expect(backend.contentCategories()).rejects.toThrow('permission denied for function get_content_categories');
    expect(http.to('/rest/v1/rpc/').map((request) => request.url.pathname.split('/').pop())).toEqual([
      'get_active_catalogue_binary',
      'get_active_official_practices',
      'get_content_categories',
    ]);
  });

  it('signs a batch into absolute URLs, leaving refused paths unsigned', async () => {
    const { http, backend } = await connect([signing]);
    const answers = await backend.signUrls(CONTENT_RESOURCES_BUCKET, ['library/été 1.json', 'missing/x.pdf'], 28_800);
    expect(http.to(SIGN_PATH)[0]?.body).toEqual({ expiresIn: 28_800, paths: ['library/été 1.json', 'missing/x.pdf'] });
    expect(answers[0]).toEqual({
      path: 'library/été 1.json',
      signedUrl: `${FAKE_BACKEND_URL}/storage/v1/object/sign/${CONTENT_RESOURCES_BUCKET}/library/%C3%A9t%C3%A9%201.json?token=t-18`,
      error: null,
    });
    expect(answers[1]).toMatchObject({ path: 'missing/x.pdf', signedUrl: null });
    expect(answers[1]?.error).toBeTruthy();
  });

  it('rejects a refused batch with the storage message', async () => {
    const { backend } = await connect([
      route('POST', SIGN_PATH, () => ({ status: 400, json: { statusCode: '403', error: 'Unauthorized', message: 'signing refused' } })),
    ]);
    await expect(backend.signUrls(CONTENT_RESOURCES_BUCKET, ['a'], 60)).rejects.toThrow('signing refused');
  });

  it('fetches bytes, and reports a refused download by its status alone', async () => {
    const bytes = new TextEncoder().encode('{"ok":true}');
    const { backend } = await connect([storedFiles({ 'library/a.json': bytes })]);
    const base = `${FAKE_BACKEND_URL}${SIGN_PATH}`;
    expect(await backend.fetchBytes(`${base}/library/a.json?token=x`)).toEqual({ status: 200, bytes });
    expect(await backend.fetchBytes(`${base}/library/b.json?token=x`)).toEqual({ status: 400, bytes: new Uint8Array() });
  });

  it('serves a whole build, then a second one that signs and fetches nothing for unchanged texts', async () => {
    const document = {
      schema: 'vorameline.document',
      version: 1,
      language: 'sa',
      title: 'Gāyatrī',
      blocks: [{ type: 'verse', original: 'ॐ', transliteration: 'oṃ', translation: 'Oṃ' }],
    };
    const bytes = new TextEncoder().encode(JSON.stringify(document));
    const row = {
      content_id: 'gayatri',
      title: 'Gāyatrī',
      description: '',
      kind: 'mantra',
      category_label: 'Mantras',
      version_number: 1,
      version_label: '1.0.0',
      published_at: '2026-01-15T08:00:00Z',
      update_importance: 'new',
      update_note: '',
      resource_id: 'gayatri.text',
      resource_key: 'text',
      resource_kind: 'structured_text',
      resource_title: 'Texte',
      is_primary: true,
      offline_policy: 'automatic',
      byte_size: bytes.byteLength,
      sha256: await webCryptoSha256(bytes),
      location_type: 'storage',
      storage_path: 'library/gayatri.json',
    };
    const { http, backend } = await connect([
      route('POST', '/rest/v1/rpc/get_active_catalogue_binary', () => ({ json: [row] })),
      route('POST', '/rest/v1/rpc/get_active_official_practices', () => ({ json: [] })),
      signing,
      storedFiles({ 'library/gayatri.json': bytes }),
    ]);
    const first = await buildOfficialPart(backend, null);
    expect(first.contents.map((content) => content.documentSourceId)).toEqual(['server:gayatri']);
    expect(first.documents.get('server:gayatri')).toEqual(document);
    expect(http.to(SIGN_PATH).filter((request) => request.method === 'POST')).toHaveLength(1);

    const before = http.requests.length;
    const second = await buildOfficialPart(backend, first);
    expect(second.documents.get('server:gayatri')).toBe(first.documents.get('server:gayatri'));
    expect(http.requests.slice(before).map((request) => request.url.pathname)).toEqual([
      '/rest/v1/rpc/get_active_catalogue_binary',
      '/rest/v1/rpc/get_active_official_practices',
    ]);
  });
});
