// The page's one client of the backend: auth, database functions and stored files, every request
// tagged with this build's version, runtime and channel so the backend can apply its policy.

import { createClient, type SupabaseClient, type SupportedStorage } from '@supabase/supabase-js';
import type { Runtime } from '../../host/runtime';
import { CLIENT_VERSION, RELEASE_CHANNEL } from './compatibility';
import type { BackendConfiguration } from './configuration';

export type BackendClient = SupabaseClient;

/** Where the auth session is kept; the host's credential store on the desktop. */
export type SessionStore = SupportedStorage;

export interface BackendClientOptions {
  runtime: Runtime;
  /** Absent: the web view's local storage, the auth client's default. */
  storage?: SessionStore;
  /** Absent: the page's own `fetch`. Tests pass a recording one. */
  fetch?: typeof fetch;
  /** Node has no WebSocket of its own and the client refuses to start without one; the page has it. */
  webSocket?: unknown;
}

/** The headers, besides `apikey` and `Authorization`, that every request carries. */
export function clientHeaders(runtime: Runtime): Record<string, string> {
  return {
    'x-quillore-client-version': CLIENT_VERSION,
    'x-quillore-client-platform': runtime,
    'x-quillore-client-channel': RELEASE_CHANNEL,
  };
}

/**
 * A client for a valid configuration, null otherwise. The session survives restarts, is refreshed
 * before it lapses, and a session carried by a confirmation or recovery link in the page URL is taken.
 */
export function createBackendClient(configuration: BackendConfiguration, options: BackendClientOptions): BackendClient | null {
  if (configuration.status !== 'valid') return null;
  const { url, publishableKey } = configuration.configuration;
  return createClient(url, publishableKey, {
    global: {
      headers: clientHeaders(options.runtime),
      ...(options.fetch ? { fetch: options.fetch } : {}),
    },
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: true,
      // The backend's mailed links deliver the session in the URL fragment.
      flowType: 'implicit',
      ...(options.storage ? { storage: options.storage } : {}),
    },
    ...(options.webSocket !== undefined ? { realtime: { transport: options.webSocket as never } } : {}),
  });
}

/** Made on first use and kept for the life of the page, including the null of a bad configuration. */
export function pageBackendClient(make: () => BackendClient | null): () => BackendClient | null {
  let made = false;
  let client: BackendClient | null = null;
  return () => {
    if (!made) {
      client = make();
      made = true;
    }
    return client;
  };
}

/** The backend's refusal of a database function, with its message for the callers to map. */
export class BackendCallError extends Error {
  override readonly name = 'BackendCallError';
  constructor(
    message: string,
    readonly code: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
  }
}

/** Calls a database function; resolves with its JSON answer or rejects with the backend's message. */
export async function rpc<T = unknown>(client: BackendClient, name: string, params: Record<string, unknown> = {}): Promise<T> {
  const { data, error } = await client.rpc(name, params);
  if (error) {
    const raw = error as { message?: unknown; code?: unknown };
    const code = typeof raw.code === 'string' ? raw.code : '';
    const message = typeof raw.message === 'string' && raw.message !== '' ? raw.message : `${name} a échoué${code ? ` (${code})` : ''}.`;
    throw new BackendCallError(message, code, { cause: error });
  }
  return data as T;
}
