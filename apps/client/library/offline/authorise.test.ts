import { describe, expect, it } from 'vitest';
import { createAuthoriser } from './authorise';

const resource = (over: Record<string, unknown> = {}) => ({
  id: 'r',
  key: 'r',
  kind: 'audio',
  role: 'main',
  title: 'Audio',
  isPrimary: true,
  downloadAllowed: true,
  byteSize: 42,
  mimeType: 'audio/mpeg',
  sha256: 'abc',
  accessUrl: 'https://storage/signed',
  ...over,
});

const authoriser = (options: { backend?: boolean; session?: string; contents?: () => Promise<never[] | unknown[]> } = {}) =>
  createAuthoriser({
    backend: () => (options.backend === false ? null : { signedInAccountId: () => options.session ?? 'acc' }),
    liveContents: (options.contents ?? (async () => [{ publishedVersion: '2.1.0', resources: [resource()] }])) as never,
  });

describe('download authorisation', () => {
  it('answers with the published version and the signed URL', async () => {
    expect(await authoriser()('acc', 'r')).toEqual({
      accountId: 'acc',
      resourceId: 'r',
      version: '2.1.0',
      mimeType: 'audio/mpeg',
      byteSize: 42,
      sha256: 'abc',
      accessUrl: 'https://storage/signed',
    });
  });

  const withResource = (over: Record<string, unknown>) => async () => [{ publishedVersion: '1.0.0', resources: [resource(over)] }];
  it.each([
    ['no backend client', { backend: false }, 'network', 'Le service de ressources n’est pas configuré.', true],
    ['another session', { session: 'other' }, 'permission_denied', 'La session ne correspond pas au compte demandé.', false],
    ['a catalogue failure', { contents: async () => Promise.reject(new Error('Hors ligne.')) }, 'network', 'Hors ligne.', true],
    ['a silent catalogue failure', { contents: async () => Promise.reject(new Error('')) }, 'network', 'Le catalogue autoritatif est indisponible.', true],
    ['a resource not in the catalogue', { contents: async () => [] }, 'permission_denied', 'La ressource n’est pas accessible dans le catalogue actif.', false],
    ['a resource online only', { contents: withResource({ downloadAllowed: false }) }, 'permission_denied', 'Cette ressource ne peut pas être téléchargée.', false],
    ['a resource without URL', { contents: withResource({ accessUrl: undefined }) }, 'http_permanent', 'La ressource ne fournit pas les métadonnées nécessaires au téléchargement.', false],
  ] as const)('refuses %s', async (_, options, code, message, retryable) => {
    await expect(authoriser(options as never)('acc', 'r')).rejects.toMatchObject({ name: 'DownloadFailure', code, message, retryable });
  });
});
