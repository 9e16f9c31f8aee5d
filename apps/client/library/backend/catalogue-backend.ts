// The live catalogue's view of the backend client: the three catalogue functions, URL signing in the
// content bucket, and the download of signed files. The signed-in account is followed through the
// auth events so that the build can ask for it without waiting.

import type { CatalogueBackend, FetchedBytes, SignedUrlAnswer } from '../../content/catalogue-build';
import { rpc, type BackendClient } from './client';

export interface LiveCatalogueBackend extends CatalogueBackend {
  /** Stops following the session. */
  dispose(): void;
}

export interface CatalogueBackendOptions {
  /** Absent: the page's own `fetch`. Signed URLs carry their own credential, so it is called bare. */
  fetch?: typeof fetch;
}

/** Signs several paths of a bucket in one request; a refused request fails with its message. */
export function urlSigner(client: BackendClient): CatalogueBackend['signUrls'] {
  return async (bucket, paths, expiresIn): Promise<SignedUrlAnswer[]> => {
    const { data: answers, error } = await client.storage.from(bucket).createSignedUrls([...paths], expiresIn);
    if (error) throw new Error(error.message, { cause: error });
    return (answers ?? []).map((answer) => ({
      path: answer.path,
      signedUrl: answer.signedUrl || null,
      error: answer.error,
    }));
  };
}

/** Resolves once the current session is known, so a build right after it sees the right account. */
export async function connectCatalogueBackend(
  client: BackendClient,
  options: CatalogueBackendOptions = {},
): Promise<LiveCatalogueBackend> {
  let accountId: string | null = null;
  // Only the session's user is read here: calling the auth client from its own listener would wait on itself.
  const { data } = client.auth.onAuthStateChange((_event, session) => {
    accountId = session?.user.id ?? null;
  });
  const { data: current } = await client.auth.getSession();
  accountId = current.session?.user.id ?? null;
  const download = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init));

  return {
    signedInAccountId: () => accountId,
    activeCatalogueRows: () => rpc(client, 'get_active_catalogue_binary'),
    activeOfficialPractices: () => rpc(client, 'get_active_official_practices'),
    contentCategories: () => rpc(client, 'get_content_categories'),
    signUrls: urlSigner(client),
    async fetchBytes(url): Promise<FetchedBytes> {
      const response = await download(url);
      if (!response.ok) {
        // Nothing of a refused answer is read, but its connection is given back.
        await response.body?.cancel().catch(() => {});
        return { status: response.status, bytes: new Uint8Array() };
      }
      return { status: response.status, bytes: new Uint8Array(await response.arrayBuffer()) };
    },
    dispose: () => data.subscription.unsubscribe(),
  };
}
