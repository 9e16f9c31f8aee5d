import { afterEach, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { createBackendClient, type BackendClient } from './client';
import { readBackendConfiguration } from './configuration';
import {
  createFakeBackendHttp,
  FAKE_BACKEND_URL,
  FAKE_PUBLISHABLE_KEY,
  FAKE_USER_ID,
  fakeAccessToken,
  memorySessionStore,
  route,
  sessionAnswer,
  type FakeRoute,
} from './fake-backend-http';
import { createIdentityService, type IdentityEvent } from './identity';

const configuration = readBackendConfiguration(FAKE_BACKEND_URL, FAKE_PUBLISHABLE_KEY, 'test');
const clients: BackendClient[] = [];

afterEach(async () => {
  for (const client of clients.splice(0)) await client.auth.stopAutoRefresh();
});

function setup(routes: FakeRoute[] = [], options: { online?: boolean; failNetwork?: boolean } = {}) {
  const http = createFakeBackendHttp(routes);
  const store = memorySessionStore();
  let online = options.online ?? true;
  let failNetwork = options.failNetwork ?? false;
  const fetch: typeof globalThis.fetch = async (input, init) => {
    if (failNetwork) throw new TypeError('fetch failed');
    return http.fetch(input, init);
  };
  const client = createBackendClient(configuration, { runtime: 'web', fetch, storage: store, webSocket: WebSocket })!;
  clients.push(client);
  const identity = createIdentityService(() => client, { online: () => online, storage: store });
  return {
    http,
    store,
    client,
    identity,
    goOffline: () => {
      online = false;
      failNetwork = true;
    },
  };
}

const signInRoute = route('POST', '/auth/v1/token', () => sessionAnswer());
const macrotask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('identity without a backend client', () => {
  it.each([
    ['the configuration message', 'L’URL publique Supabase manque dans cette compilation.', 'L’URL publique Supabase manque dans cette compilation.'],
    ['the generic message', undefined, 'Le service de comptes n’est pas disponible.'],
  ])('fails every operation with %s', async (_, configurationMessage, expected) => {
    const identity = createIdentityService(() => null, configurationMessage ? { configurationMessage } : {});
    expect(identity.isAvailable()).toBe(false);
    for (const call of [() => identity.current(), () => identity.signIn('a@b.c', 'x'), () => identity.signOut()]) {
      await expect(call()).rejects.toMatchObject({ name: 'AuthOperationError', code: 'configuration', message: expected, retryable: false });
    }
    const unsubscribe = identity.onChange(() => {});
    expect(() => unsubscribe()).not.toThrow();
  });
});

describe('identity operations against the auth service', () => {
  it('signs in with the trimmed e-mail and then knows the member', async () => {
    const { identity, http } = setup([signInRoute]);
    expect(await identity.current()).toBeNull();
    await identity.signIn('  membre@example.test ', 'secret');
    expect(http.to('/auth/v1/token')[0]!.body).toMatchObject({ email: 'membre@example.test', password: 'secret' });
    expect(await identity.current()).toEqual({ accountId: FAKE_USER_ID, email: 'membre@example.test', createdAt: '2026-12-01T10:00:00Z' });
  });

  it.each([
    ['sign-in with wrong credentials', 'signIn', '/auth/v1/token', 400, { code: 'invalid_credentials', message: 'Invalid login credentials' }, 'Adresse e-mail ou mot de passe incorrect.'],
    ['sign-up of a known address', 'signUp', '/auth/v1/signup', 422, { code: 'user_already_exists', message: 'User already registered' }, 'Cette adresse e-mail est déjà associée à un compte.'],
    ['reset while the service is down', 'reset', '/auth/v1/recover', 503, { message: 'unavailable' }, 'Le service de comptes est temporairement indisponible (HTTP 503).'],
    ['password change without a session', 'updatePassword', '/auth/v1/user', 401, { message: 'no session' }, 'La session a expiré. Reconnecte-toi pour reprendre la synchronisation.'],
  ])('%s reads as the member’s message', async (_, operation, path, status, json, message) => {
    const failing: FakeRoute = (request) => (request.url.pathname === path ? { status, json, headers: { 'x-supabase-api-version': '2024-01-01' } } : undefined);
    const { identity } = setup(operation === 'updatePassword' ? [signInRoute, failing] : [failing]);
    if (operation === 'updatePassword') await identity.signIn('membre@example.test', 'secret');
    const call =
      operation === 'signIn'
        ? identity.signIn('membre@example.test', 'faux')
        : operation === 'signUp'
          ? identity.signUp('membre@example.test', 'secret')
          : operation === 'reset'
            ? identity.requestPasswordReset('membre@example.test')
            : identity.updatePassword('nouveau');
    await expect(call).rejects.toMatchObject({ name: 'AuthOperationError', message });
  });

  it.each([
    ['an answer without a session asks for confirmation', { id: FAKE_USER_ID, email: 'membre@example.test', created_at: '2026-12-01T10:00:00Z' }, true],
    ['an answer with a session does not', sessionAnswer().json, false],
  ])('sign-up: %s', async (_, json, confirmationRequired) => {
    const { identity } = setup([route('POST', '/auth/v1/signup', () => ({ json }))]);
    expect(await identity.signUp('membre@example.test', 'secret')).toEqual({ confirmationRequired });
  });

  it.each([
    ['the user still carries the old address', 'membre@example.test', true],
    ['the address changed at once (case aside)', 'Nouveau@Example.test', false],
  ])('e-mail change: %s', async (_, returned, confirmationRequired) => {
    const user = { ...(sessionAnswer().json as { user: object }).user, email: returned };
    const { identity } = setup([signInRoute, route('PUT', '/auth/v1/user', () => ({ json: user }))]);
    await identity.signIn('membre@example.test', 'secret');
    expect(await identity.updateEmail(' nouveau@example.test ')).toEqual({ confirmationRequired });
  });

  it('signs out everywhere when online', async () => {
    const { identity, http } = setup([signInRoute, route('POST', '/auth/v1/logout', () => ({ status: 204 }))]);
    await identity.signIn('membre@example.test', 'secret');
    expect(await identity.signOut()).toEqual({ everywhere: true });
    expect(http.to('/auth/v1/logout')[0]!.url.searchParams.get('scope')).toBe('global');
    expect(await identity.current()).toBeNull();
  });

  it('signs out offline by clearing this device’s session only', async () => {
    const { identity, goOffline } = setup([signInRoute]);
    await identity.signIn('membre@example.test', 'secret');
    goOffline();
    expect(await identity.signOut()).toEqual({ everywhere: false });
    expect(await identity.stored()).toBeNull();
  });
});

describe('a session kept from an earlier start', () => {
  function keep(store: ReturnType<typeof memorySessionStore>, client: BackendClient, expiresAt: number) {
    const { user } = sessionAnswer().json as { user: object };
    const key = (client.auth as unknown as { storageKey: string }).storageKey;
    store.items.set(
      key,
      JSON.stringify({ access_token: fakeAccessToken(FAKE_USER_ID), refresh_token: 'r', token_type: 'bearer', expires_in: 3600, expires_at: expiresAt, user }),
    );
  }

  it('offline and expired: current fails as offline, the stored identity is still known', async () => {
    const { identity, store, client, goOffline } = setup();
    keep(store, client, Math.floor(Date.now() / 1000) - 60);
    goOffline();
    await expect(identity.current()).rejects.toMatchObject({ code: 'offline', retryable: true });
    expect((await identity.stored())?.accountId).toBe(FAKE_USER_ID);
  });

  it('online with a refused refresh token: the session has expired', async () => {
    const { identity, store, client } = setup([
      route('POST', '/auth/v1/token', () => ({
        status: 400,
        json: { code: 'refresh_token_not_found', message: 'Invalid Refresh Token' },
        headers: { 'x-supabase-api-version': '2024-01-01' },
      })),
    ]);
    keep(store, client, Math.floor(Date.now() / 1000) - 60);
    await expect(identity.current()).rejects.toMatchObject({ code: 'session_expired' });
  });

  it('offline and still valid: known without any request', async () => {
    const { identity, store, client, http, goOffline } = setup();
    keep(store, client, Math.floor(Date.now() / 1000) + 3000);
    goOffline();
    expect((await identity.current())?.accountId).toBe(FAKE_USER_ID);
    expect(http.requests).toHaveLength(0);
  });
});

describe('identity events', () => {
  it('forwards sign-in and sign-out, not the initial session', async () => {
    const { identity } = setup([signInRoute, route('POST', '/auth/v1/logout', () => ({ status: 204 }))]);
    const events: IdentityEvent[] = [];
    const unsubscribe = identity.onChange((event) => events.push(event));
    await identity.signIn('membre@example.test', 'secret');
    await identity.signOut();
    await macrotask();
    expect(events).toEqual(['signed_in', 'signed_out']);
    unsubscribe();
    await identity.signIn('membre@example.test', 'secret');
    await macrotask();
    expect(events).toEqual(['signed_in', 'signed_out']);
  });
});

