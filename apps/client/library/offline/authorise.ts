// Authorising one download attempt: the live catalogue is rebuilt each time, so every transfer
// starts with a freshly signed URL and under the access rules in force at that moment.

import { buildOfficialPart, type CatalogueBackend } from '../../content/catalogue-build';
import { isDownloadAllowed, type ContentEntry } from '../../content/catalogue';
import type { DownloadAuthorisation } from '../../host/downloads';
import { DownloadFailure, MESSAGES } from './offline-rules';

type CatalogueContent = Pick<ContentEntry, 'publishedVersion' | 'resources'>;

export interface AuthoriserDeps {
  /** The backend client, or null when none is configured. */
  backend(): { signedInAccountId(): string | null } | null;
  /** The live official contents, built afresh. */
  liveContents(): Promise<readonly CatalogueContent[]>;
}

export function createAuthoriser(deps: AuthoriserDeps) {
  return async function authorize(accountId: string, resourceId: string): Promise<DownloadAuthorisation> {
    const backend = deps.backend();
    if (!backend) throw new DownloadFailure('network', MESSAGES.noBackend, true);
    if (backend.signedInAccountId() !== accountId) throw new DownloadFailure('permission_denied', MESSAGES.otherSession, false);
    let contents: readonly CatalogueContent[];
    try {
      contents = await deps.liveContents();
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : MESSAGES.catalogueUnavailable;
      throw new DownloadFailure('network', message, true);
    }
    for (const content of contents) {
      const resource = content.resources.find((candidate) => candidate.id === resourceId) as
        | (Record<string, unknown> & { id: string })
        | undefined;
      if (!resource) continue;
      if (!isDownloadAllowed(resource.downloadAllowed, resource.offlinePolicy))
        throw new DownloadFailure('permission_denied', MESSAGES.notDownloadable, false);
      const { accessUrl, sha256, mimeType, byteSize } = resource;
      if (typeof accessUrl !== 'string' || !accessUrl || typeof sha256 !== 'string' || !sha256 || typeof mimeType !== 'string' || !mimeType)
        throw new DownloadFailure('http_permanent', MESSAGES.missingMetadata, false);
      return {
        accountId,
        resourceId,
        version: content.publishedVersion,
        mimeType,
        byteSize: typeof byteSize === 'number' ? byteSize : 0,
        sha256,
        accessUrl,
      };
    }
    throw new DownloadFailure('permission_denied', MESSAGES.notInCatalogue, false);
  };
}

/** The live contents from the catalogue backend, with no earlier build reused. */
export const liveContentsOf = (backend: CatalogueBackend) => async () => (await buildOfficialPart(backend, null)).contents;
