import { describe, expect, it } from 'vitest';
import type { ContentCategory } from '../../content/catalogue';
import type { PortableManifest } from '../../content/portable-manifest';
import type { PackageImportResult } from '../../content/portable-package';
import { documentForPublication } from '../../content/personal/publication';
import { readDraft, readEditorialResource, readPublication } from '../../library/backend/editorial-records';
import { htmlDocumentOf } from '../../testing/long-document';
import {
  addLink,
  addMedia,
  addPdfs,
  choosePrimary,
  codeStatuses,
  dependencyCodes,
  dependencySummary,
  draftForm,
  draftToSave,
  formRows,
  freshKey,
  keyToSend,
  mediaKind,
  newContentForm,
  newVersionForm,
  NO_DEPENDENCIES,
  previewSubject,
  removeRow,
  replaceFile,
  replaceQuestion,
  resourcesToSave,
  savedForm,
  titleFromFileName,
  validationNotes,
  VALIDATION_NOTES,
  withImport,
  type EditorialForm,
} from './editorial-form';

const category = (id: string, enabled = true, sortOrder = 100): ContentCategory => ({ id, label: id.toUpperCase(), description: '', enabled, sortOrder });
const CATEGORIES = [category('archived_kind', false, 1), category('stotra', true, 20), category('mantra', true, 10)];
const file = (name: string, type = '', size = 3) => new File([new Uint8Array(size)], name, { type });

/** A UUID source that answers the given values in turn. */
function uuids(...values: string[]) {
  let at = 0;
  return () => values[at++] ?? `u${at}`;
}

const publication = readPublication({
  id: 'c1',
  title: 'Rudram',
  kind: 'stotra',
  categoryLabel: 'Stotras',
  description: 'Hymne',
  downloadAllowed: false,
  activeVersion: 2,
  sourceContentId: 'vome:rudram',
  resources: [
    { key: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Lecteur', isPrimary: true, storagePath: 'drafts/u9/d0/reader/a.json', sha256: 'aa', byteSize: 10 },
    { key: 'pdf-old', kind: 'pdf', role: 'printable', title: 'Ancien PDF', storagePath: 'drafts/u9/d0/pdf-old/b.pdf', mimeType: 'application/pdf', byteSize: 20, sha256: 'bb' },
    { key: 'image-1', kind: 'image', role: 'document_asset', title: 'Image', storagePath: 'drafts/u9/d0/image-1/c.png' },
    { key: 'video-1', kind: 'video', role: 'reference_video', title: 'Récitation', locationType: 'external', externalUrl: 'https://v.test/r', downloadAllowed: false },
  ],
});

function manifestOf(patch: Partial<PortableManifest['item']> = {}, release: PortableManifest['release'] = { kind: 'content', note: 'Plus complet.' }): PortableManifest {
  return {
    schema: 'vorameline.vome',
    version: 1,
    item: { id: 'rudram', title: 'Rudram II', description: 'Nouvelle', version: 3, offlinePolicy: 'online_only', category: { id: 'mantra', label: 'Mantras' }, ...patch },
    release,
    primaryResourceId: 'reader',
    resources: [],
  };
}

// The package's records carry no images, so its document is the one `documentToSave` would give.
const importInto = (form: EditorialForm, result: PackageImportResult) =>
  withImport(form, result, CATEGORIES, result.structuredRecord ? documentForPublication(result.structuredRecord) : null);

function imported(manifest: PortableManifest | null, withReader = true): PackageImportResult {
  const document = htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast"><span data-vm-icon="lotus"></span>Om</p></main>', { title: 'Rudram' });
  return {
    sourceFilename: 'Rudram_v2.1.vome',
    manifest,
    structuredRecord: withReader
      ? {
          schema: 'vorameline.personal-text',
          version: 2,
          ownerId: 'vorameline:editorial-packages',
          id: 'editorial-package:0123',
          title: 'Titre du paquet',
          sourceFilename: 'Rudram_v2.1.vome',
          sourceSha256: 'ab'.repeat(32),
          importedAt: '2026-03-01T00:00:00Z',
          format: 'html',
          document,
          assets: [],
        }
      : null,
    resources: [
      ...(withReader ? [{ descriptor: { id: 'reader', kind: 'structured_text' as const, role: 'reader_content', title: 'Lecteur', location: { type: 'local' as const, path: 'r/doc.html' } } }] : []),
      {
        descriptor: { id: 'pdf-old', kind: 'pdf', role: 'printable', title: 'PDF du paquet', location: { type: 'local', path: 'a.pdf' } },
        file: { name: 'a.pdf', type: 'application/pdf', size: 2, data: new Uint8Array([1, 2]) },
      },
      { descriptor: { id: 'link', kind: 'video', role: 'reference_video', title: 'Lien', offlinePolicy: 'optional', location: { type: 'external', url: 'https://v.test/p' } } },
    ],
    sharedIconDependencies: ['lotus'],
    sharedImageDependencies: [],
    warnings: [],
  };
}

describe('starting a form', () => {
  it('starts a new content on the first enabled category, downloads accepted, as new', () => {
    const form = newContentForm('d1', CATEGORIES);
    expect([form.kind, form.downloadAllowed, form.importance, form.contentId]).toEqual(['mantra', true, 'new', null]);
    expect(newContentForm('d1', [category('x', false)]).kind).toBe('liturgical_text');
  });

  it('starts a new version from the publication, as a minor update, with its primary', () => {
    const form = newVersionForm(publication, 'd2');
    expect([form.contentId, form.title, form.importance, form.currentKey, form.primaryKey, form.revision]).toEqual(['c1', 'Rudram', 'minor', 'vome:rudram', 'reader', null]);
    expect(formRows(form).map((row) => row.key)).toEqual(['reader', 'pdf-old', 'image-1', 'video-1']);
  });

  it('reopens a draft with its revision; a draft of a new content keeps no release note', () => {
    const draft = readDraft({ id: 'd3', revision: 4, contentId: null, updateNote: 'x', updateImportance: 'critical', resources: [] });
    expect([draftForm(draft).revision, draftForm(draft).importance, draftForm(draft).updateNote]).toEqual([4, 'new', '']);
  });
});

describe('adding resources', () => {
  it('draws a key again while it collides', () => {
    expect(freshKey('pdf', new Set(['pdf-a', 'pdf-b']), uuids('a', 'b', 'c'))).toBe('pdf-c');
  });

  it.each([
    ['Rudram__complet--v2.pdf', 'Rudram complet v2'],
    ['Shanti-Patha.PDF', 'Shanti Patha'],
    ['___.pdf', 'Document PDF'],
    ['.pdf', '.pdf'],
  ])('titles the PDF %s as «%s»', (name, title) => {
    expect(titleFromFileName(name, 'Document PDF')).toBe(title);
  });

  it('adds PDFs with fresh keys, the first becoming primary when none is chosen', () => {
    const form = addPdfs(newContentForm('d1', CATEGORIES), [file('Un.pdf'), file('Deux.pdf')], uuids('x', 'x', 'y'));
    expect(form.added.map((added) => [added.key, added.title, added.role])).toEqual([
      ['pdf-x', 'Un', 'printable'],
      ['pdf-y', 'Deux', 'printable'],
    ]);
    expect(form.primaryKey).toBe('pdf-x');
  });

  it.each([
    ['chant.bin', 'audio/mpeg', 'audio'],
    ['clip.bin', 'video/quicktime', 'video'],
    ['chant.OPUS', '', 'audio'],
    ['chant.aac', '', 'audio'],
    ['clip.m4v', '', 'video'],
    ['clip.webm', '', 'video'],
    ['notes.txt', 'text/plain', null],
  ])('recognises %s (%s) as %s', (name, type, kind) => {
    expect(mediaKind({ name, type })).toBe(kind);
  });

  it('keeps only recognised media, and says so when none is left', () => {
    const start = newContentForm('d1', CATEGORIES);
    const { form, error } = addMedia(start, [file('a.mp3'), file('b.txt'), file('c.mov')], uuids('1', '2'));
    expect(error).toBe('');
    expect(form.added.map((added) => [added.key, added.kind, added.role])).toEqual([
      ['audio-1', 'audio', 'pronunciation_example'],
      ['video-2', 'video', 'pronunciation_example'],
    ]);
    expect(addMedia(start, [file('b.txt')], uuids('1')).error).toBe('Sélectionne un fichier audio ou vidéo reconnu.');
  });

  it.each([
    ['', 'Exemple', 'Indique l’adresse de la vidéo.', ''],
    ['ftp://v.test/x', 'Exemple', 'Le lien vidéo doit être une adresse web valide.', ''],
    ['pas une adresse', 'Exemple', 'Le lien vidéo doit être une adresse web valide.', ''],
    ['https://v.test/x', '  ', '', 'Vidéo de référence'],
    [' http://v.test/y ', 'Exemple de récitation', '', 'Exemple de récitation'],
  ])('a video link «%s» titled «%s»', (url, title, error, kept) => {
    const result = addLink(newContentForm('d1', CATEGORIES), url, title, uuids('k'));
    expect(result.error).toBe(error);
    expect(result.form.added.map((added) => added.title)).toEqual(kept ? [kept] : []);
  });
});

describe('the primary resource', () => {
  it('never points at an image nor at a removed resource', () => {
    let form = newVersionForm(publication, 'd2');
    expect(choosePrimary(form, 'image-1').primaryKey).toBe('reader');
    form = choosePrimary(form, 'pdf-old');
    expect(form.primaryKey).toBe('pdf-old');
    form = removeRow(form, 'pdf-old');
    expect(form.primaryKey).toBe('reader');
    form = removeRow(removeRow(form, 'reader'), 'video-1');
    // Only the image is left: no primary.
    expect(form.primaryKey).toBe('');
    expect(validationNotes(form, NO_DEPENDENCIES)).toContain(VALIDATION_NOTES.primary);
  });
});

describe('validation notes', () => {
  it('lists what a new content lacks, then nothing once it is complete', () => {
    const empty = newContentForm('d1', CATEGORIES);
    expect(validationNotes(empty, NO_DEPENDENCIES)).toEqual([VALIDATION_NOTES.fields, VALIDATION_NOTES.resources]);
    const complete = addPdfs({ ...empty, title: 'T', description: 'D' }, [file('a.pdf')], uuids('1'));
    expect(validationNotes(complete, NO_DEPENDENCIES)).toEqual([]);
  });

  it('asks a new version for its note, and waits for or blocks on shared dependencies', () => {
    const form = newVersionForm(publication, 'd2');
    const dependencies = { checking: true, icons: [{ code: 'lotus', status: 'archived' as const }], images: [{ code: 'map', status: 'missing' as const }] };
    expect(validationNotes(form, dependencies)).toEqual([VALIDATION_NOTES.checking, VALIDATION_NOTES.icons, VALIDATION_NOTES.images, VALIDATION_NOTES.note]);
  });

  it('reads each code’s status from the shared lists and summarises them', () => {
    const statuses = codeStatuses(['lotus', 'conch', 'om'], [
      { code: 'lotus', status: 'published' },
      { code: 'conch', status: 'archived' },
    ]);
    expect(statuses.map((entry) => entry.status)).toEqual(['available', 'archived', 'missing']);
    expect(dependencySummary(statuses, 'icon')).toEqual({
      headline: '3 icône(s) partagée(s)',
      detail: ['1 disponible(s)', '2 problème(s)'],
      ask: 'Ajoute ou restaure les icônes concernées dans « Icônes partagées » avant de publier.',
    });
    expect(dependencySummary([{ code: 'map', status: 'available' }], 'image')).toEqual({ headline: '1 image(s) partagée(s)', detail: ['Toutes disponibles'], ask: '' });
  });
});

describe('importing a package into the form', () => {
  it('refuses a category that does not exist yet', () => {
    const result = importInto(newContentForm('d1', CATEGORIES), imported(manifestOf({ category: { id: 'nouvelle', label: 'Nouvelle' } })));
    expect(result.error).toBe('La catégorie « Nouvelle » (nouvelle) n’existe pas encore. Ajoute-la dans « Gérer les catégories », puis réimporte le paquet.');
  });

  it('fills a new content from the manifest and takes its package key', () => {
    const { form } = importInto(newContentForm('d1', CATEGORIES), imported(manifestOf({ id: undefined })));
    expect([form.title, form.description, form.kind, form.downloadAllowed, form.primaryKey, form.packageKey, form.importance]).toEqual([
      'Rudram II',
      'Nouvelle',
      'mantra',
      false,
      'reader',
      'vome:rudram',
      'new',
    ]);
    expect(dependencyCodes(form)).toEqual({ icons: ['lotus'], images: [] });
  });

  it('takes the release of an existing content, a new release reading as minor without note', () => {
    const version = newVersionForm(publication, 'd2');
    expect(importInto(version, imported(manifestOf())).form).toMatchObject({ importance: 'content', updateNote: 'Plus complet.', packageKey: '' });
    expect(importInto(version, imported(manifestOf({}, { kind: 'new', note: null }))).form).toMatchObject({ importance: 'minor', updateNote: '' });
  });

  it('asks before a package of another id replaces the open content', () => {
    const version = newVersionForm(publication, 'd2');
    expect(replaceQuestion(version, imported(manifestOf({ id: 'autre' })))).toBe(
      'Ce paquet déclare l’identifiant « autre », alors que le document ouvert utilise « rudram ».\n\nContinuer remplacerait le contenu de « Rudram » avec ce paquet. Veux-tu vraiment poursuivre ?',
    );
    expect(replaceQuestion(version, imported(manifestOf({ id: 'rudram' })))).toBeNull();
    expect(replaceQuestion(version, imported(manifestOf({ id: undefined })))).toBeNull();
    expect(replaceQuestion(newContentForm('d1', CATEGORIES), imported(manifestOf({ id: 'autre' })))).toBeNull();
  });

  it('takes an old archive’s record id as key, its title only into an empty form, and "reader" as primary', () => {
    const { form } = importInto(newContentForm('d1', CATEGORIES), imported(null));
    expect([form.packageKey, form.title, form.primaryKey]).toEqual(['editorial-package:0123', 'Titre du paquet', 'reader']);
    expect(importInto({ ...newContentForm('d1', CATEGORIES), title: 'Mien' }, imported(null)).form.title).toBe('Mien');
  });
});

describe('the draft to save', () => {
  it.each([
    [{ packageKey: 'vome:rudram', currentKey: 'server:c1' }, 'vome:rudram'],
    [{ packageKey: 'meline:old', currentKey: '' }, 'meline:old'],
    [{ packageKey: 'editorial-package:0123', currentKey: 'server:c1' }, 'server:c1'],
    [{ packageKey: '', currentKey: '' }, 'vome:d9'],
  ])('sends the package key %j as %s', (keys, sent) => {
    expect(keyToSend({ draftId: 'd9', ...keys })).toBe(sent);
  });

  it('assembles kept, package and added resources, each from its source, one primary', () => {
    let form: EditorialForm = newVersionForm(publication, 'd2');
    form = importInto(form, imported(manifestOf())).form;
    form = removeRow(form, 'video-1');
    form = addPdfs(form, [file('Annexe.pdf')], uuids('z'));
    form = addLink(form, 'https://v.test/n', '', uuids('l')).form;
    form = replaceFile(form, 'image-1', file('nouvelle.png', 'image/png'));
    form = choosePrimary(form, 'pdf-z');
    const resources = resourcesToSave(form);
    expect(resources.map((resource) => [resource.key, resource.source.type, resource.isPrimary, resource.downloadAllowed])).toEqual([
      // The stored reader and PDF give way to the package's; the removed link is gone.
      ['image-1', 'file', false, true],
      ['reader', 'document', false, false],
      ['pdf-old', 'file', false, false],
      ['link', 'external', false, true],
      ['pdf-z', 'file', true, false],
      ['video-l', 'external', false, false],
    ]);
    const reader = resources.find((resource) => resource.key === 'reader')!;
    expect(reader.source).toEqual({ type: 'document', document: form.document });
  });

  it('carries stored files over as references, and marks the first when the primary is gone', () => {
    const form = { ...newVersionForm(publication, 'd2'), primaryKey: 'nothing' };
    const resources = resourcesToSave(form);
    expect(resources[1]).toMatchObject({ key: 'pdf-old', source: { type: 'reference', storagePath: 'drafts/u9/d0/pdf-old/b.pdf', sha256: 'bb', byteSize: 20, mimeType: 'application/pdf' } });
    expect(resources.filter((resource) => resource.isPrimary).map((resource) => resource.key)).toEqual(['reader']);
  });

  it('sends the release only for a new version, and the previous files only of a saved draft', () => {
    const version = { ...newVersionForm(publication, 'd2'), updateNote: 'Corrections', importance: 'critical' as const };
    expect(draftToSave(version)).toMatchObject({ updateNote: 'Corrections', updateImportance: 'critical', contentId: 'c1', expectedRevision: null, previousResources: [] });
    const fresh = { ...newContentForm('d1', CATEGORIES), updateNote: 'ignored' };
    expect(draftToSave(fresh)).toMatchObject({ updateNote: '', updateImportance: 'new', sourceContentId: 'vome:d1' });
    const saved = savedForm(version, readDraft({ id: 'd2', revision: 1, contentId: 'c1', sourceContentId: 'vome:rudram', resources: [{ key: 'reader', isPrimary: true, storagePath: 'drafts/u1/d2/reader/x.json' }] }));
    expect(draftToSave(saved).previousResources).toEqual([readEditorialResource({ key: 'reader', isPrimary: true, storagePath: 'drafts/u1/d2/reader/x.json' })]);
    expect(draftToSave(saved).expectedRevision).toBe(1);
  });
});

describe('preview', () => {
  it('shows the document, else describes the primary resource, else says nothing is available', () => {
    const document = htmlDocumentOf('<main class="vm-document"><p>Om</p></main>');
    expect(previewSubject({ ...newContentForm('d1', CATEGORIES), document })).toEqual({ type: 'document', document });
    const linked = addLink(newContentForm('d1', CATEGORIES), 'https://v.test/x', 'Récitation', uuids('1')).form;
    expect(previewSubject(linked)).toEqual({ type: 'primary', text: 'Récitation sera la ressource principale de cet élément.', link: 'https://v.test/x' });
    expect(previewSubject(newContentForm('d1', CATEGORIES))).toEqual({ type: 'none', text: 'Aucune ressource n’est disponible pour la prévisualisation.' });
  });
});
