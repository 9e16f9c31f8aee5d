// How administration pages call the backend's database functions: without a backend client
// nothing is tried, the administration gate runs before every gated call, and refusals reach the
// page in the words the caller chooses.

import { rpc, type BackendClient } from './client';

export const NOT_CONFIGURED = 'Supabase n’est pas configuré pour cette compilation.';

export interface AdminCallDependencies {
  /** Asked at each call: the page's backend client, or null in a build without one. */
  client: () => BackendClient | null;
  /** The administration gate; it fails with the reason administration is closed. */
  requireAdmin: () => Promise<unknown>;
}

export type AdminCall = (name: string, params?: Record<string, unknown>, gated?: boolean) => Promise<unknown>;

export function adminCaller(deps: AdminCallDependencies, refusalMessage: (message: string) => string): AdminCall {
  return async (name, params = {}, gated = true) => {
    const backend = deps.client();
    if (!backend) throw new Error(NOT_CONFIGURED);
    if (gated) await deps.requireAdmin();
    try {
      return await rpc(backend, name, params);
    } catch (error) {
      throw new Error(refusalMessage(error instanceof Error ? error.message : String(error)), { cause: error });
    }
  };
}
