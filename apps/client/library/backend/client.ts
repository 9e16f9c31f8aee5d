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

/** How long a call that holds up the member's own work (a favourites sync) may take before it gives up. */
export const RPC_TIME_LIMIT_MS = 15_000;
export const RPC_TOO_SLOW = 'Le serveur met trop de temps à répondre.';

export interface RpcOptions {
  /** Ends the call early with RPC_TOO_SLOW. */
  signal?: AbortSignal;
  /** Ends the call with RPC_TOO_SLOW after this many milliseconds; absent, the caller's own limit applies. */
  timeLimitMs?: number;
}

// Rejects once the signal fires, even when the transport ignores the abort.
function whenAborted(signal: AbortSignal, name: string): Promise<never> {
  return new Promise<never>((_, reject) => {
    const fail = () => reject(new BackendCallError(RPC_TOO_SLOW, 'timeout', { cause: new Error(`${name}: no answer in time`) }));
    if (signal.aborted) fail();
    else signal.addEventListener('abort', fail, { once: true });
  });
}

/**
 * Calls a database function; resolves with its JSON answer or rejects with the backend's message.
 * Callers whose wait would hold up other work pass a limit (the session load keeps its own limits).
 */
export async function rpc<T = unknown>(client: BackendClient, name: string, params: Record<string, unknown> = {}, options: RpcOptions = {}): Promise<T> {
  const signal = options.signal ?? (options.timeLimitMs === undefined ? null : AbortSignal.timeout(options.timeLimitMs));
  const request = client.rpc(name, params);
  // Abort the transfer where the request can be; the race ends the wait in every case.
  const { data, error } = signal
    ? await Promise.race([typeof request.abortSignal === 'function' ? request.abortSignal(signal) : request, whenAborted(signal, name)])
    : await request;
  if (error && signal?.aborted) throw new BackendCallError(RPC_TOO_SLOW, 'timeout', { cause: error });
  if (error) {
    const raw = error as { message?: unknown; code?: unknown };
    const code = typeof raw.code === 'string' ? raw.code : '';
    const message = typeof raw.message === 'string' && raw.message !== '' ? raw.message : `${name} a échoué${code ? ` (${code})` : ''}.`;
    throw new BackendCallError(message, code, { cause: error });
  }
  return data as T;
}
