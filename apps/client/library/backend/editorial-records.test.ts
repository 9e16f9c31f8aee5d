import { describe, expect, it } from 'vitest';
import {
  draftFileExtension,
  editorialFailureMessage,
  obsoleteDraftFiles,
  purgeCleanupWarning,
  readDraft,
  readEditorialDashboard,
  readEditorialResource,
  readPublication,
  readPublishedVersion,
  readSavedDraft,
} from './editorial-records';

describe('editorial resource reader', () => {
  it('fills the defaults of a bare record', () => {
    expect(readEditorialResource({ key: 'reader' })).toEqual({
      key: 'reader',
      resourceId: null,
      kind: 'structured_text',
      role: 'attachment',
      title: '',
      isPrimary: false,
      downloadAllowed: true,
      locationType: 'storage',
      storagePath: null,
      mimeType: null,
      sha256: null,
      byteSize: 0,
      externalUrl: null,
    });
  });

  it.each([
    ['a true flag', { isPrimary: 'true', downloadAllowed: true }, { isPrimary: false, downloadAllowed: true }],
    ['an online-only policy without flag', { isPrimary: true, offlinePolicy: 'online_only' }, { isPrimary: true, downloadAllowed: false }],
    ['a flag over the policy', { downloadAllowed: false, offlinePolicy: 'optional' }, { isPrimary: false, downloadAllowed: false }],
  ])('reads the primary and download flags from %s', (_case, raw, flags) => {
    const read = readEditorialResource({ key: 'k', ...raw });
    expect({ isPrimary: read.isPrimary, downloadAllowed: read.downloadAllowed }).toEqual(flags);
  });

  it('is external only when it says so', () => {
    expect(readEditorialResource({ locationType: 'external', externalUrl: 'https://v.test/1' }).locationType).toBe('external');
    expect(readEditorialResource({ locationType: 'EXTERNAL' }).locationType).toBe('storage');
  });
});

describe('draft and publication readers', () => {
  it('reads a draft, its category label defaulting to the kind and "fixes errors" to critical', () => {
    const draft = readDraft({ id: 'd1', revision: 3, kind: 'mantra', fixesContentErrors: true, updateImportance: 'bogus', resources: [{ key: 'a' }, 'x'] });
    expect([draft.contentId, draft.revision, draft.categoryLabel, draft.updateImportance, draft.resources.length]).toEqual([null, 3, 'mantra', 'critical', 1]);
  });

  it('reads a publication with its history newest first, dropping version 0, and its dates', () => {
    const publication = readPublication({
      id: 'c1',
      status: 'archived',
      activeVersion: 2,
      versions: [
        { versionNumber: 1, publishedAt: '2026-01-02T00:00:00Z', updateImportance: 'new' },
        { versionNumber: 0, publishedAt: 'never' },
        { versionNumber: 2, versionLabel: '2.1.0', publishedAt: '2026-03-04T00:00:00Z', updateImportance: 'content', updateNote: 'Plus' },
      ],
      publishedAt: '2026-03-04T00:00:00Z',
    });
    expect(publication.status).toBe('archived');
    expect(publication.versionLabel).toBe('2.0.0');
    expect(publication.sourceContentId).toBe('server:c1');
    expect(publication.createdAt).toBe('2026-01-02T00:00:00Z');
    expect(publication.versions.map((version) => [version.versionNumber, version.versionLabel, version.updateImportance])).toEqual([
      [2, '2.1.0', 'content'],
      [1, '1.0.0', 'new'],
    ]);
  });

  it('builds the one version of a publication without history from its own fields', () => {
    const publication = readPublication({
      id: 'c2',
      activeVersion: 3,
      versionLabel: '3.0.1',
      updateNote: 'Corrigé',
      updateImportance: 'critical',
      publishedAt: '2026-05-01T00:00:00Z',
      sourceContentId: 'vome:rudram',
    });
    expect(publication.versions).toEqual([
      { versionNumber: 3, versionLabel: '3.0.1', updateNote: 'Corrigé', updateImportance: 'critical', publishedAt: '2026-05-01T00:00:00Z' },
    ]);
    expect([publication.status, publication.createdAt, publication.sourceContentId]).toEqual(['published', '2026-05-01T00:00:00Z', 'vome:rudram']);
  });

  it('reads an empty dashboard from anything but an object of lists', () => {
    expect(readEditorialDashboard(null)).toEqual({ drafts: [], publications: [] });
    expect(readEditorialDashboard({ drafts: 'x', publications: [{ id: 'c1' }] }).publications).toHaveLength(1);
  });

  it('reads the removable files of a save only when the server lists them', () => {
    expect(readSavedDraft({ id: 'd1', removableStoragePaths: ['drafts/u/a', 3] }).removableStoragePaths).toEqual(['drafts/u/a']);
    expect(readSavedDraft({ id: 'd1' }).removableStoragePaths).toBeNull();
  });

  it('labels a published version "{n}.0.0" without a label', () => {
    expect(readPublishedVersion({ contentId: 'c1', versionNumber: 4 })).toEqual({ contentId: 'c1', versionNumber: 4, versionLabel: '4.0.0' });
  });
});

describe('editorial failure texts', () => {
  it.each([
    ['ERROR: stale editorial draft revision', 'Ce document a été modifié depuis son ouverture. Rechargez la version actuelle avant d’enregistrer.'],
    ['legacy client without version header', 'Une mise à jour d’Zodozi Quillore est nécessaire pour cette opération.'],
    ['client update required', 'Une mise à jour d’Zodozi Quillore est nécessaire pour cette opération.'],
    ['unsupported format version', 'Ce contenu nécessite une version plus récente d’Zodozi Quillore.'],
    // The administrator's refusal reads as the generic one on this page.
    ['editorial role required: admin', 'Ton compte ne possède pas le rôle requis pour cette action.'],
    ['exactly one primary resource', 'Choisis exactement une ressource principale.'],
    ['content must be archived before permanent deletion', 'Archive ce document avant de le supprimer définitivement.'],
    ['content not found', 'Ce document n’existe plus. Recharge la page.'],
    ['official practice not found', 'Cette pratique n’existe plus. Recharge la page.'],
    [
      'content is used by official practice: Rudram complet',
      'Ce document appartient encore à une pratique officielle (Rudram complet). Retire-le de la pratique avant de le supprimer.',
    ],
    [
      'shared icon dependency unavailable:  lotus, conch: extra ',
      'Une icône requise est absente ou archivée (lotus, conch: extra). Corrige les dépendances avant de publier.',
    ],
    ['shared image dependency unavailable: map', 'Une image requise est absente ou archivée (map). Corrige les dépendances avant de publier.'],
    ['invalid shared image dependency', 'Une dépendance d’image possède un code invalide.'],
    ['something else entirely', 'something else entirely'],
  ])('%s', (backend, shown) => {
    expect(editorialFailureMessage(backend)).toBe(shown);
  });
});

describe('draft files', () => {
  it.each<[string, Parameters<typeof draftFileExtension>[0], string]>([
    ['a document', { document: true }, 'json'],
    ['a plain extension', { name: 'rudram.mp3', mimeType: 'audio/mpeg' }, 'mp3'],
    ['an upper-case extension, from the type', { name: 'RUDRAM.PDF', mimeType: 'application/pdf' }, 'pdf'],
    ['too long an extension, from the type', { name: 'a.verylongext', mimeType: 'video/webm' }, 'webm'],
    ['no extension, an image type', { name: 'photo', mimeType: 'image/png' }, 'png'],
    ['no extension, another type', { name: 'notes', mimeType: 'text/plain' }, 'bin'],
  ])('extension of %s', (_case, source, extension) => {
    expect(draftFileExtension(source)).toBe(extension);
  });

  it('removes only the listed files under the member’s own prefix, never one the saved draft uses', () => {
    const previous = [{ storagePath: 'drafts/u1/d/pdf/old.pdf' }, { storagePath: 'drafts/u1/d/reader/doc.json' }, { storagePath: 'drafts/u2/x/a.pdf' }];
    const saved = [{ storagePath: 'drafts/u1/d/reader/doc.json' }, { storagePath: 'drafts/u1/d/pdf/new.pdf' }];
    expect(obsoleteDraftFiles('u1', previous, saved, null)).toEqual(['drafts/u1/d/pdf/old.pdf']);
    // The server knows the old PDF is still published: it does not list it.
    expect(obsoleteDraftFiles('u1', previous, saved, [])).toEqual([]);
    expect(obsoleteDraftFiles('u1', previous, saved, ['drafts/u1/other/z.bin', 'published/a.pdf', 'drafts/u1/d/reader/doc.json'])).toEqual([
      'drafts/u1/other/z.bin',
    ]);
  });

  it('words the purge warning for one file and for several', () => {
    expect(purgeCleanupWarning(1, 'refus')).toBe('Le document a été supprimé, mais le nettoyage de 1 fichier technique dans Storage a échoué : refus');
    expect(purgeCleanupWarning(3, 'refus')).toBe('Le document a été supprimé, mais le nettoyage de 3 fichiers techniques dans Storage a échoué : refus');
  });
});
