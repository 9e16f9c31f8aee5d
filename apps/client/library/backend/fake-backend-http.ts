// A fake of the backend's HTTP API at the level of `fetch`: it answers the few routes the client
// uses and records every request as sent, so tests see the real client's headers and bodies.

export interface RecordedRequest {
  method: string;
  url: URL;
  headers: Headers;
  body: unknown;
}

export interface FakeAnswer {
  status?: number;
  json?: unknown;
  bytes?: Uint8Array;
  headers?: Record<string, string>;
}

export type FakeRoute = (request: RecordedRequest) => FakeAnswer | undefined;

export const FAKE_BACKEND_URL = 'http://127.0.0.1:54399';
export const FAKE_PUBLISHABLE_KEY = 'sb_publishable_fake-key-for-client-tests';
export const FAKE_USER_ID = '00000000-0000-4000-8000-00000000f001';

const base64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');

/** An access token shaped like the backend's (the client only decodes it, never checks the signature). */
export function fakeAccessToken(userId: string, issuedAt = Math.floor(Date.now() / 1000)): string {
  const claims = { sub: userId, role: 'authenticated', aud: 'authenticated', email: 'membre@example.test', iat: issuedAt, exp: issuedAt + 3600 };
  return `${base64url({ alg: 'HS256', typ: 'JWT' })}.${base64url(claims)}.c2lnbmF0dXJl`;
}

/** The password sign-in answer: a session for `userId`. */
export function sessionAnswer(userId: string = FAKE_USER_ID): FakeAnswer {
  return {
    json: {
      access_token: fakeAccessToken(userId),
      refresh_token: 'refresh-1',
      token_type: 'bearer',
      expires_in: 3600,
      user: {
        id: userId,
        aud: 'authenticated',
        role: 'authenticated',
        email: 'membre@example.test',
        app_metadata: {},
        user_metadata: {},
        created_at: '2026-12-01T10:00:00Z',
      },
    },
    headers: { 'x-supabase-api-version': '2024-01-01' },
  };
}

export interface FakeBackendHttp {
  fetch: typeof fetch;
  requests: RecordedRequest[];
  /** Routes tried in order; the first answer wins. Unmatched requests get a 404. */
  routes: FakeRoute[];
  /** The recorded requests whose path starts with this prefix. */
  to(pathPrefix: string): RecordedRequest[];
}

export function createFakeBackendHttp(routes: FakeRoute[] = []): FakeBackendHttp {
  const http: FakeBackendHttp = {
    requests: [],
    routes,
    to: (prefix) => http.requests.filter((request) => request.url.pathname.startsWith(prefix)),
    fetch: async (input, init) => {
      const request = new Request(input, init);
      const text = request.method === 'GET' || request.method === 'HEAD' ? '' : await request.text();
      let body: unknown = text;
      try {
        body = text === '' ? undefined : JSON.parse(text);
      } catch {
        // kept as text
      }
      const recorded: RecordedRequest = { method: request.method, url: new URL(request.url), headers: request.headers, body };
      http.requests.push(recorded);
      const answer = http.routes.map((route) => route(recorded)).find((found) => found !== undefined) ?? {
        status: 404,
        json: { code: 'PGRST202', message: `no route for ${recorded.url.pathname}` },
      };
      const headers = new Headers(answer.headers);
      let payload: BodyInit | null = null;
      if (answer.bytes !== undefined) payload = answer.bytes as Uint8Array<ArrayBuffer>;
      else if (answer.json !== undefined) {
        payload = JSON.stringify(answer.json);
        headers.set('content-type', 'application/json');
      }
      return new Response(payload, { status: answer.status ?? 200, headers });
    },
  };
  return http;
}

/** A route answering one method and path (query ignored). */
export function route(method: string, path: string, answer: (request: RecordedRequest) => FakeAnswer): FakeRoute {
  return (request) => (request.method === method && request.url.pathname === path ? answer(request) : undefined);
}

/** In-memory session store, asynchronous like the host's. */
export function memorySessionStore() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: async (key: string) => items.get(key) ?? null,
    setItem: async (key: string, value: string) => void items.set(key, value),
    removeItem: async (key: string) => void items.delete(key),
  };
}
