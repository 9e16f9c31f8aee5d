import { describe, expect, it } from 'vitest';
import type { ResourceToSave } from '../../library/backend/editorial';
import { readDraft, readPublication } from '../../library/backend/editorial-records';
import { DEFAULT_EDITOR_NOTE, editedDraftToSave, type EditSource } from './editor-draft';

const reader = { key: 'reader', resourceId: 'r-1', kind: 'structured_text', role: 'reader_content', title: 'Lecteur', storagePath: 'contents/c1/reader.json', sha256: 'aa', byteSize: 3 };
const pdf = { key: 'pdf-1', resourceId: 'r-2', kind: 'pdf', role: 'printable', title: 'Livret', isPrimary: true, storagePath: 'contents/c1/livret.pdf', mimeType: 'application/pdf', sha256: 'bb', byteSize: 9 };
const link = { key: 'video-1', kind: 'video', role: 'reference_video', title: 'Récitation', locationType: 'external', externalUrl: 'https://videos.test/1' };
const image = { key: 'editor-image-old', kind: 'image', role: 'document_asset', title: 'old.png', isPrimary: true, storagePath: 'contents/c1/old.png', mimeType: 'image/png', sha256: 'cc', byteSize: 4 };

const DOCUMENT = { schema: 'vorameline.html-document', bodyHtml: '<main class="vm-document"><p>Om</p></main>' };
const png = new File([new Uint8Array([1, 2, 3])], 'lotus.png', { type: 'image/png' });

const publication = readPublication({ id: 'c1', title: 'Rudram', kind: 'stotra', description: 'Hymne', downloadAllowed: false, sourceContentId: 'vome:rudram', updateImportance: 'critical', resources: [reader, pdf, link] });
const draftOf = (fields: Record<string, unknown>) =>
  readDraft({ id: 'd1', revision: 4, contentId: 'c1', title: 'Rudram', kind: 'stotra', sourceContentId: 'vome:rudram', resources: [reader, pdf], ...fields });

/** Each resource as key, kind, role, title, source type and primary mark. */
const summary = (resources: readonly ResourceToSave[]) => resources.map((r) => [r.key, r.kind, r.role, r.title, r.source.type, r.isPrimary]);

describe('the draft an editor save sends', () => {
  it('puts the document in place of the structured text and carries every other resource over', () => {
    const sent = editedDraftToSave(publication, 'new-draft', DOCUMENT, new Map([['editor-image-1', png]]));
    expect(summary(sent.resources)).toEqual([
      ['reader', 'structured_text', 'reader_content', 'Lecteur', 'document', false],
      ['pdf-1', 'pdf', 'printable', 'Livret', 'reference', true],
      ['video-1', 'video', 'reference_video', 'Récitation', 'external', false],
      ['editor-image-1', 'image', 'document_asset', 'lotus.png', 'file', false],
    ]);
    expect(sent.resources[0]?.source).toEqual({ type: 'document', document: DOCUMENT });
    expect(sent.resources[0]?.resourceId).toBe('r-1');
    expect(sent.resources[1]?.source).toEqual({ type: 'reference', storagePath: 'contents/c1/livret.pdf', mimeType: 'application/pdf', sha256: 'bb', byteSize: 9 });
    expect(sent.resources[2]?.source).toEqual({ type: 'external', url: 'https://videos.test/1' });
    // An added image is offered for download as the content is.
    expect(sent.resources[3]).toMatchObject({ resourceId: null, downloadAllowed: false, source: { type: 'file', file: png } });
  });

  it.each<[string, EditSource, Partial<ReturnType<typeof editedDraftToSave>>]>([
    [
      'a publication: a new draft of it, from no revision, with the editor’s note as a minor update',
      publication,
      { draftId: 'new-draft', expectedRevision: null, contentId: 'c1', updateNote: DEFAULT_EDITOR_NOTE, updateImportance: 'minor', previousResources: [], sourceContentId: 'vome:rudram' },
    ],
    [
      'a draft: its next revision, with its note and importance',
      draftOf({ updateNote: 'Accents corrigés.', updateImportance: 'critical' }),
      { draftId: 'd1', expectedRevision: 4, contentId: 'c1', updateNote: 'Accents corrigés.', updateImportance: 'critical' },
    ],
    ['a draft without a note, marked as new content', draftOf({ updateNote: '  ', updateImportance: 'new' }), { updateNote: DEFAULT_EDITOR_NOTE, updateImportance: 'minor' }],
  ])('from %s', (_case, source, expected) => {
    expect(editedDraftToSave(source, 'new-draft', DOCUMENT, new Map())).toMatchObject(expected);
  });

  it('lets a saved draft’s own files go once unused, never a publication’s', () => {
    const draft = draftOf({});
    expect(editedDraftToSave(draft, 'x', DOCUMENT, new Map()).previousResources).toEqual(draft.resources);
    expect(editedDraftToSave(publication, 'x', DOCUMENT, new Map()).previousResources).toEqual([]);
  });

  it.each<[string, EditSource, string]>([
    ['the source’s primary when it is not an image', publication, 'pdf-1'],
    ['the structured text when the primary is an image', draftOf({ resources: [{ ...reader, isPrimary: false }, image] }), 'reader'],
    ['the structured text when none is primary', draftOf({ resources: [{ ...pdf, isPrimary: false }, reader] }), 'reader'],
  ])('marks one primary resource: %s', (_case, source, primary) => {
    const marked = editedDraftToSave(source, 'x', DOCUMENT, new Map([['editor-image-2', png]])).resources.filter((resource) => resource.isPrimary);
    expect(marked.map((resource) => resource.key)).toEqual([primary]);
  });

  it('names an untitled structured text "Contenu du reader"', () => {
    const sent = editedDraftToSave(draftOf({ resources: [{ ...reader, title: ' ' }] }), 'x', DOCUMENT, new Map());
    expect(sent.resources[0]?.title).toBe('Contenu du reader');
  });
});
