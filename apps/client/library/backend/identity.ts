// The member's identity over the backend's auth service: session, sign-in and the account changes.
// Every failure reaches the shell already classified, with the French text it shows.

import type { AuthChangeEvent, User } from '@supabase/supabase-js';
import { AuthOperationError, classifyAuthError, type AuthOperation } from './auth-errors';
import type { BackendClient, SessionStore } from './client';

export interface Identity {
  accountId: string;
  email: string;
  createdAt: string;
}

export type IdentityEvent = 'signed_in' | 'signed_out' | 'password_recovery' | 'user_updated';

export interface SignOutResult {
  /** False when the backend could not be reached: only this device's session was cleared. */
  everywhere: boolean;
}

export interface IdentityService {
  isAvailable(): boolean;
  current(): Promise<Identity | null>;
  /** The identity of the session kept on this device, read without any request (expired or not). */
  stored(): Promise<Identity | null>;
  signIn(email: string, password: string): Promise<void>;
  signUp(email: string, password: string): Promise<{ confirmationRequired: boolean }>;
  requestPasswordReset(email: string): Promise<void>;
  updatePassword(password: string): Promise<void>;
  updateEmail(email: string): Promise<{ confirmationRequired: boolean }>;
  signOut(): Promise<SignOutResult>;
  onChange(listener: (event: IdentityEvent) => void): () => void;
}

export interface IdentityOptions {
  /** The page's online flag, read at the moment of each classification. */
  online?: () => boolean;
  /** Where the auth client keeps its session (absent: the page's local storage). */
  storage?: SessionStore | Storage;
  /** The configuration's error message, shown when there is no client. */
  configurationMessage?: string;
}

const FORWARDED: Partial<Record<AuthChangeEvent, IdentityEvent>> = {
  SIGNED_IN: 'signed_in',
  SIGNED_OUT: 'signed_out',
  PASSWORD_RECOVERY: 'password_recovery',
  USER_UPDATED: 'user_updated',
};

export function identityOf(user: Pick<User, 'id' | 'email' | 'created_at'>): Identity {
  return { accountId: user.id, email: user.email ?? '', createdAt: user.created_at ?? '' };
}

function pageOnline(): boolean {
  const navigatorLike = (globalThis as { navigator?: { onLine?: unknown } }).navigator;
  return typeof navigatorLike?.onLine === 'boolean' ? navigatorLike.onLine : true;
}

function isNetworkFailure(error: unknown): boolean {
  const raw = (typeof error === 'object' && error !== null ? error : {}) as { name?: unknown; message?: unknown };
  const message = typeof raw.message === 'string' ? raw.message.toLowerCase() : '';
  return raw.name === 'AuthRetryableFetchError' || ['failed to fetch', 'fetch failed', 'networkerror'].some((n) => message.includes(n));
}

export function createIdentityService(client: () => BackendClient | null, options: IdentityOptions = {}): IdentityService {
  const online = options.online ?? pageOnline;

  function need(): BackendClient {
    const found = client();
    if (found) return found;
    throw new AuthOperationError('configuration', options.configurationMessage || 'Le service de comptes n’est pas disponible.', false);
  }

  async function run<T>(operation: AuthOperation, body: (backend: BackendClient) => Promise<T>): Promise<T> {
    try {
      return await body(need());
    } catch (failure) {
      throw classifyAuthError(failure, operation, online());
    }
  }

  const storageOf = () => options.storage ?? (globalThis as { localStorage?: Storage }).localStorage;
  // The auth client's own key for this project.
  const keyOf = (backend: BackendClient) => (backend.auth as unknown as { storageKey?: unknown }).storageKey;

  async function keptSession(backend: BackendClient): Promise<{ identity: Identity; expiresAt: number } | null> {
    const key = keyOf(backend);
    const storage = storageOf();
    if (typeof key !== 'string' || !storage) return null;
    try {
      const raw = await storage.getItem(key);
      if (!raw) return null;
      const kept = JSON.parse(raw) as { user?: Partial<User>; expires_at?: unknown };
      if (!kept.user || typeof kept.user.id !== 'string') return null;
      return { identity: identityOf(kept.user as User), expiresAt: typeof kept.expires_at === 'number' ? kept.expires_at : 0 };
    } catch {
      return null;
    }
  }

  // The auth client answers with { data, error } rather than throwing.
  function unwrap<A extends { data: unknown; error: unknown }>(answer: A): A['data'] {
    if (answer.error) throw answer.error;
    return answer.data;
  }

  return {
    isAvailable: () => client() !== null,

    current: () =>
      run('session', async (backend) => {
        // Offline, an expired session would have the auth client retry its refresh for half a minute.
        if (!online()) {
          const kept = await keptSession(backend);
          if (kept && kept.expiresAt * 1000 <= Date.now()) throw new TypeError('fetch failed');
          if (!kept) return null;
        }
        const { session } = unwrap(await backend.auth.getSession());
        return session ? identityOf(session.user) : null;
      }),

    async stored() {
      const backend = client();
      return backend ? ((await keptSession(backend))?.identity ?? null) : null;
    },

    signIn: (email, password) =>
      run('sign_in', async (backend) => {
        unwrap(await backend.auth.signInWithPassword({ email: email.trim(), password }));
      }),

    signUp: (email, password) =>
      run('sign_up', async (backend) => {
        const data = unwrap(await backend.auth.signUp({ email: email.trim(), password }));
        return { confirmationRequired: !data.session };
      }),

    requestPasswordReset: (email) =>
      run('reset', async (backend) => {
        unwrap(await backend.auth.resetPasswordForEmail(email.trim()));
      }),

    updatePassword: (password) =>
      run('update_password', async (backend) => {
        unwrap(await backend.auth.updateUser({ password }));
      }),

    updateEmail: (email) =>
      run('update_email', async (backend) => {
        const requested = email.trim();
        const { user } = unwrap(await backend.auth.updateUser({ email: requested }));
        return { confirmationRequired: (user?.email ?? '').toLowerCase() !== requested.toLowerCase() };
      }),

    signOut: () =>
      run('sign_out', async (backend) => {
        if (online()) {
          const { error } = await backend.auth.signOut({ scope: 'global' });
          if (!error) return { everywhere: true };
          if (!isNetworkFailure(error)) throw error;
        }
        // The other devices cannot be told; this device's session is removed all the same, straight
        // from the store, since the auth client would first try to refresh an expired one.
        const key = keyOf(backend);
        const storage = storageOf();
        if (typeof key === 'string' && storage) await storage.removeItem(key);
        return { everywhere: false };
      }),

    onChange(listener) {
      const backend = client();
      if (!backend) return () => {};
      const { data } = backend.auth.onAuthStateChange((event) => {
        const forwarded = FORWARDED[event];
        // Called outside the auth client's lock: a listener may call back into it.
        if (forwarded) setTimeout(() => listener(forwarded), 0);
      });
      return () => data.subscription.unsubscribe();
    },
  };
}
