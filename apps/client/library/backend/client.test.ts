import { afterEach, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { createHostSessionStorage } from '../../host/auth-storage';
import { deferred } from '../../testing/deferred';
import { BackendCallError, createBackendClient, pageBackendClient, rpc, RPC_TOO_SLOW, type BackendClient, type BackendClientOptions } from './client';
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
} from './fake-backend-http';

const configuration = readBackendConfiguration(FAKE_BACKEND_URL, FAKE_PUBLISHABLE_KEY, 'test');
const clients: BackendClient[] = [];

function clientOver(http: FakeBackendHttp, options: Partial<BackendClientOptions> = {}): BackendClient {
  const client = createBackendClient(configuration, { runtime: 'web', fetch: http.fetch, webSocket: WebSocket, ...options });
  if (client === null) throw new Error('the test configuration is valid');
  clients.push(client);
  return client;
}

afterEach(async () => {
  // Node keeps no page to hide: the refresh ticker would run until stopped.
  for (const client of clients.splice(0)) await client.auth.stopAutoRefresh();
});

const echoRpc = route('POST', '/rest/v1/rpc/get_client_compatibility', (request) => ({ json: { asked: request.body } }));
const session = sessionAnswer();
const signIn = route('POST', '/auth/v1/token', () => session);

function expectTagged(headers: Headers, platform: string) {
  expect(headers.get('x-quillore-client-version')).toBe('0.16.3');
  expect(headers.get('x-quillore-client-platform')).toBe(platform);
  expect(headers.get('x-quillore-client-channel')).toBe('dev');
  expect(headers.get('apikey')).toBe(FAKE_PUBLISHABLE_KEY);
}

describe('createBackendClient', () => {
  it('makes no client for an invalid configuration', () => {
    const invalid = readBackendConfiguration('http://backend.example.org', FAKE_PUBLISHABLE_KEY, 'production');
    expect(createBackendClient(invalid, { runtime: 'web' })).toBeNull();
  });

  it('sends the key as bearer and the build headers while nobody is signed in', async () => {
    const http = createFakeBackendHttp([echoRpc]);
    const client = clientOver(http);
    expect(await rpc(client, 'get_client_compatibility', { p_channel: 'dev' })).toEqual({ asked: { p_channel: 'dev' } });
    const [request] = http.to('/rest/v1/rpc/');
    expect(request?.method).toBe('POST');
    expectTagged(request!.headers, 'web');
    expect(request!.headers.get('authorization')).toBe(`Bearer ${FAKE_PUBLISHABLE_KEY}`);
  });

  it('signs in through the auth service, keeps the session in the host and then sends its token', async () => {
    const http = createFakeBackendHttp([signIn, echoRpc]);
    const store = memorySessionStore();
    // The host's credential store, behind its bridge.
    const invoke = async (command: string, args?: Record<string, unknown>) => {
      const { key, value } = (args?.request ?? {}) as { key: string; value?: string };
      if (command === 'desktop_auth_storage_get') return store.getItem(key);
      if (command === 'desktop_auth_storage_set') return store.setItem(key, value!);
      if (command === 'desktop_auth_storage_remove') return store.removeItem(key);
      throw new Error(`unexpected host command ${command}`);
    };
    const client = clientOver(http, { runtime: 'desktop', storage: createHostSessionStorage(invoke) });
    const { error } = await client.auth.signInWithPassword({ email: 'membre@example.test', password: 'secret' });
    expect(error).toBeNull();

    const [signInRequest] = http.to('/auth/v1/token');
    expect(signInRequest!.url.searchParams.get('grant_type')).toBe('password');
    expect(signInRequest!.body).toMatchObject({ email: 'membre@example.test', password: 'secret' });
    expectTagged(signInRequest!.headers, 'desktop');

    const stored = [...store.items.values()].map((value) => JSON.parse(value) as { user?: { id?: string } });
    expect(stored.some((session) => session.user?.id === FAKE_USER_ID)).toBe(true);

    await rpc(client, 'get_client_compatibility');
    const [call] = http.to('/rest/v1/rpc/');
    expectTagged(call!.headers, 'desktop');
    expect(call!.headers.get('authorization')).toBe(`Bearer ${(session.json as { access_token: string }).access_token}`);
    expect(call!.body).toEqual({});
  });

  it('reads a session kept by an earlier start from the store', async () => {
    const store = memorySessionStore();
    const first = clientOver(createFakeBackendHttp([signIn]), { storage: store });
    await first.auth.signInWithPassword({ email: 'membre@example.test', password: 'secret' });
    const second = clientOver(createFakeBackendHttp(), { storage: store });
    const { data } = await second.auth.getSession();
    expect(data.session?.user.id).toBe(FAKE_USER_ID);
  });
});

describe('rpc', () => {
  it("rejects with the backend's message and code", async () => {
    const http = createFakeBackendHttp([
      route('POST', '/rest/v1/rpc/set_user_library_preferences', () => ({
        status: 400,
        json: { code: 'P0001', message: 'client update required', details: null, hint: null },
      })),
    ]);
    const failure = await rpc(clientOver(http), 'set_user_library_preferences', { p_format_version: 1 }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendCallError);
    expect(failure).toMatchObject({ message: 'client update required', code: 'P0001' });
  });

  it('gives up on a backend that does not answer in time', async () => {
    const http = createFakeBackendHttp([echoRpc]);
    const answerHeld = deferred();
    const client = clientOver(http, { fetch: async (input, init) => (await answerHeld.promise, http.fetch(input, init)) });
    const limit = new AbortController();
    const call = rpc(client, 'get_client_compatibility', {}, { signal: limit.signal }).catch((error: unknown) => error);
    limit.abort();
    answerHeld.resolve(); // a late answer changes nothing
    expect(await call).toMatchObject({ name: 'BackendCallError', message: RPC_TOO_SLOW });
  });

  it('names the function when the backend gives no message', async () => {
    const http = createFakeBackendHttp([route('POST', '/rest/v1/rpc/get_my_academy', () => ({ status: 500, json: {} }))]);
    await expect(rpc(clientOver(http), 'get_my_academy')).rejects.toThrow('get_my_academy');
  });
});

describe('pageBackendClient', () => {
  it('makes the client once, and a missing one stays missing', () => {
    let made = 0;
    const none = pageBackendClient(() => {
      made++;
      return null;
    });
    expect([none(), none()]).toEqual([null, null]);
    expect(made).toBe(1);
  });
});
