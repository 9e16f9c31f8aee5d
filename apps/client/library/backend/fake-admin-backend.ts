// What the administration services' and pages' tests run on: a backend client and administration
// gate that log every passage and call (the answer, the refusal or the gate's failure chosen), a
// signed-in administrator, and a gate that holds a fake service's writes.

import { expect, it } from 'vitest';
import { deferred } from '../../testing/deferred';
import { NOT_CONFIGURED, type AdminCallDependencies } from './admin-calls';
import type { AdminPageEntry } from './admin-page-session';
import type { BackendClient } from './client';

export interface FakeAdminBackendOptions {
  answer?: unknown;
  /** The backend's refusal of every call. */
  refusal?: string;
  /** Why the administration gate refuses. */
  gate?: string;
  /** false: a build without a backend client. */
  client?: boolean;
  /** false: nobody is signed in. */
  signedIn?: boolean;
}

export function fakeAdminBackend(options: FakeAdminBackendOptions = {}) {
  const log: string[] = [];
  const sent: Array<[string, unknown]> = [];
  const backend = {
    auth: { getSession: async () => ({ data: { session: options.signedIn === false ? null : { user: { id: 'u-admin' } } } }) },
    rpc: (name: string, params: unknown) => {
      log.push(name);
      sent.push([name, params]);
      return Promise.resolve(options.refusal ? { data: null, error: { message: options.refusal } } : { data: options.answer ?? null, error: null });
    },
  } as unknown as BackendClient;
  const deps: AdminCallDependencies = {
    client: () => (options.client === false ? null : backend),
    requireAdmin: async () => {
      log.push('gate');
      if (options.gate) throw new Error(options.gate);
    },
  };
  return { deps, log, sent };
}

/** A service operation, the database function it calls and the parameters it sends. */
export type AdminCallCase<S> = [string, (service: S) => Promise<unknown>, string, Record<string, unknown>];

/** Every operation passes the gate first, sends nothing past a closed gate, and nothing at all without a backend client. */
export function itGatesEveryCall<S>(make: (deps: AdminCallDependencies) => S, calls: Array<AdminCallCase<S>>) {
  it.each(calls)('%s passes the gate, then calls %s with its parameters', async (_name, run, rpcName, params) => {
    const { deps, log, sent } = fakeAdminBackend();
    await run(make(deps));
    expect(log).toEqual(['gate', rpcName]);
    expect(sent).toEqual([[rpcName, params]]);
  });

  it.each(calls)('%s sends nothing when the gate refuses', async (_name, run) => {
    const { deps, log } = fakeAdminBackend({ gate: 'L’administration nécessite une connexion au serveur.' });
    await expect(run(make(deps))).rejects.toThrow('L’administration nécessite une connexion au serveur.');
    expect(log).toEqual(['gate']);
  });

  it.each(calls)('%s fails without a backend client, before the gate', async (_name, run) => {
    const { deps, log } = fakeAdminBackend({ client: false });
    await expect(run(make(deps))).rejects.toThrow(NOT_CONFIGURED);
    expect(log).toEqual([]);
  });
}

/** An identity service with a signed-in administrator: the entry every administration page opens on in its tests. */
export const ADMIN_ENTRY: AdminPageEntry = {
  identityAvailable: () => true,
  currentIdentity: async () => ({ accountId: 'u-admin' }),
  capabilities: async () => ({ isAdmin: true }),
};

/** Lets a fake service's writes through, or holds them until released, to look at a page while it saves. */
export function writeGate() {
  let held: Promise<void> | null = null;
  return {
    pass: async () => {
      if (held) await held;
    },
    /** Holds the writes from now on; the answer releases them. */
    hold: () => {
      const gate = deferred();
      held = gate.promise;
      return () => {
        held = null;
        gate.resolve();
      };
    },
  };
}
