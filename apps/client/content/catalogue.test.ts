import { describe, expect, it } from 'vitest';
import {
  categorySlug,
  compositionReadability,
  distinctTexts,
  emptyCatalogue,
  isDownloadAllowed,
  offlinePolicyForFlag,
  offlineResourceList,
  personalContentEntry,
  personalDocuments,
  readCompositionOptionGroups,
  readExternalUrl,
  readLibraryCategories,
  readUpdateImportance,
  versionLabel,
  workingCatalogue,
  type ContentEntry,
  type PersonalTextRecord,
  type ResourceEntry,
} from './catalogue';
import type { BlockDocument } from './documents';

function resource(id: string, fields: Partial<ResourceEntry> = {}): ResourceEntry {
  return { id, key: id, kind: 'structured_text', role: 'attachment', title: id, isPrimary: false, downloadAllowed: true, byteSize: 10, ...fields };
}

function content(id: string, resources: ContentEntry['resources']): ContentEntry {
  return {
    id,
    title: id,
    description: '',
    kind: 'liturgical_text',
    searchAliases: [],
    searchableText: '',
    activeVersion: 2,
    publishedVersion: '2.1.0',
    updatedAt: '2026-01-01T00:00:00Z',
    documentPath: '',
    sourceArchiveSha256: '',
    updateNote: '',
    resources,
  };
}

describe('offline policy', () => {
  it.each<[unknown, unknown, boolean]>([
    [null, 'online_only', false],
    [undefined, 'optional', true],
    [undefined, 'automatic', true],
    [true, 'online_only', true],
    [false, 'automatic', false],
    [false, undefined, false],
    [null, null, true],
    ['false', 'optional', true],
  ])('download flag %j with policy %j: downloadable %s', (flag, policy, expected) => {
    expect(isDownloadAllowed(flag, policy)).toBe(expected);
  });

  it('saves an editor’s flag as a policy that reads back as the same flag', () => {
    for (const flag of [true, false]) expect(isDownloadAllowed(undefined, offlinePolicyForFlag(flag))).toBe(flag);
  });
});

describe('update importance', () => {
  it.each<[unknown, boolean | undefined, string]>([
    ['new', undefined, 'new'],
    ['content', true, 'content'],
    ['minor', true, 'minor'],
    ['urgent', true, 'critical'],
    [undefined, true, 'critical'],
    [undefined, false, 'minor'],
    ['CRITICAL', undefined, 'minor'],
  ])('%j, fixes errors %s → %s', (value, fixes, expected) => {
    expect(readUpdateImportance(value, fixes)).toBe(expected);
  });
});

describe('version labels', () => {
  it.each<[unknown, unknown, string]>([
    ['', 3, '3.0.0'],
    [null, 3, '3.0.0'],
    ['1.2.3', 3, '1.2.3'],
  ])('label %j, number %j → %s', (label, number, expected) => {
    expect(versionLabel(label, number)).toBe(expected);
  });
});

describe('category slugs', () => {
  it.each<[string, string]>([
    ['Shiva', 'siva'],
    ['Śiva', 'siva'],
    ['Pūjā du matin', 'puja-du-matin'],
    ['L’Éveil de la Shakti', 'l-eveil-de-la-sakti'],
    ['Shivaratri', 'shivaratri'],
    ['  --  ', 'category'],
    ['गणेश', 'category'],
  ])('%j → %j', (label, slug) => {
    expect(categorySlug(label)).toBe(slug);
  });

  it('reads a content’s categories from texts and objects, giving one id to the spellings of one name', () => {
    expect(
      readLibraryCategories([' Shiva ', 'Śiva', { label: 'Dévī' }, { id: ' devi-ma ', label: ' Devī ' }, { id: 'x', label: ' ' }, '', 7]),
    ).toEqual([
      { id: 'siva', label: 'Shiva' },
      { id: 'siva', label: 'Śiva' },
      { id: 'devi', label: 'Dévī' },
      { id: 'devi-ma', label: 'Devī' },
    ]);
    expect(readLibraryCategories('Shiva')).toEqual([]);
  });

  it('keeps distinct trimmed tags', () => {
    expect(distinctTexts([' matin', 'matin ', '', 'soir', 3])).toEqual(['matin', 'soir']);
  });
});

describe('external links', () => {
  it.each<[unknown, string | undefined]>([
    ['https://example.org/a.mp3', 'https://example.org/a.mp3'],
    [' http://example.org ', 'http://example.org'],
    ['javascript:alert(1)', undefined],
    ['file:///etc/passwd', undefined],
    ['data:text/html,x', undefined],
    ['not a url', undefined],
    [null, undefined],
  ])('%j → %j', (value, expected) => {
    expect(readExternalUrl(value)).toBe(expected);
  });
});

describe('practices', () => {
  it.each<[unknown, number]>([
    [[{ id: 'g1', label: 'G', cardinality: 'many', choices: [{ id: 'c1', label: 'C' }] }], 1],
    [[{ id: 'g1', label: 'G', cardinality: 'exactly_one', choices: [{ id: 'c1', label: 'C' }] }], 0],
    [{}, 0],
    [null, 0],
  ])('reads the option groups %j as %i groups', (value, count) => {
    expect(readCompositionOptionGroups(value)).toHaveLength(count);
  });

  it('tells missing and unsupported items apart', () => {
    const catalogue = {
      contents: [content('text', [resource('t')]), content('pdf', [resource('p', { kind: 'pdf' })])],
    };
    const items = [{ contentId: 'text' }, { contentId: 'pdf' }, { contentId: 'gone' }];
    expect(compositionReadability(catalogue, { items })).toEqual({
      missingItems: [{ contentId: 'gone' }],
      unsupportedItems: [{ contentId: 'pdf' }],
      readable: false,
    });
    expect(compositionReadability(catalogue, { items: [{ contentId: 'text' }] }).readable).toBe(true);
  });
});

describe('offline resource list', () => {
  it('lists every resource with its content’s version, checked size and digest', () => {
    const sha = 'a'.repeat(64);
    const contents = [
      content('one', [resource('r1', { sha256: sha }), resource('r2', { downloadAllowed: false, byteSize: -1 })]),
      content('two', [{ id: 'f1', kind: 'pdf', title: 'PDF', offlinePolicy: 'online_only', byteSize: 2 ** 60 }]),
    ];
    expect(offlineResourceList(contents)).toEqual([
      { resourceId: 'r1', version: '2.1.0', downloadAllowed: true, byteSize: 10, sha256: sha },
      { resourceId: 'r2', version: '2.1.0', downloadAllowed: false, byteSize: null, sha256: null },
      { resourceId: 'f1', version: '2.1.0', downloadAllowed: false, byteSize: null, sha256: null },
    ]);
  });
});

describe('working catalogue', () => {
  const document: BlockDocument = {
    schema: 'vorameline.document',
    version: 1,
    language: 'fr',
    title: 'Mon texte',
    blocks: [{ type: 'note', text: 'Om' }],
  };
  const text: PersonalTextRecord = {
    id: 'personal:0123456789abcdef0123456789abcdef',
    title: 'Mon texte',
    format: 'structured',
    sourceFilename: 'archives/mon-texte.v2.zip',
    sourceSha256: 'b'.repeat(64),
    importedAt: '2026-02-02T10:00:00Z',
    document,
  };
  const pdf: PersonalTextRecord = {
    ...text,
    id: 'personal:fedcba9876543210fedcba9876543210',
    title: 'Livret',
    format: 'pdf',
    sourceFilename: 'Livret.pdf',
    document: null,
    pdfData: new Blob([new Uint8Array(1234)]),
  };

  it('describes a personal text', () => {
    const entry = personalContentEntry(text);
    expect(entry).toMatchObject({
      description: 'Texte personnel importé depuis « archives/mon-texte.v2.zip »',
      categoryLabel: 'Texte',
      searchAliases: ['archives/mon-texte.v2.zip', 'mon-texte.v2'],
      searchableText: 'Mon texte Om',
      documentPath: 'personal://personal:0123456789abcdef0123456789abcdef',
      updateImportance: 'new',
      origin: 'personal',
    });
    expect(entry.resources).toEqual([
      expect.objectContaining({
        id: 'structured:personal:0123456789abcdef0123456789abcdef',
        kind: 'structured_text',
        title: 'Texte personnel structuré',
        downloadAllowed: true,
        byteSize: JSON.stringify(document).length,
      }),
    ]);
  });

  it('describes a personal PDF', () => {
    const entry = personalContentEntry(pdf);
    expect(entry).toMatchObject({
      description: 'PDF personnel conservé dans son format original (« Livret.pdf »)',
      categoryLabel: 'PDF',
      searchAliases: ['Livret.pdf', 'Livret'],
      searchableText: 'Livret',
      documentPath: 'personal-pdf://personal:fedcba9876543210fedcba9876543210',
    });
    expect(entry.resources[0]).toMatchObject({ id: `pdf:${pdf.id}`, kind: 'pdf', title: 'PDF personnel', byteSize: 1234 });
  });

  it('keeps the documents of personal texts under their content ids, none for a PDF', () => {
    expect([...personalDocuments([pdf, text])]).toEqual([[text.id, document]]);
  });

  it('puts personal contents first and counts as the working form does', () => {
    const official = content('rudrabhishekam.purvanga', [resource('r')]);
    const composition = { id: 'p', title: 'P', description: '', version: '1.0.0', updateNote: '', items: [] };
    const catalogue = workingCatalogue([pdf, text], { contents: [official], compositions: [composition] });
    expect(catalogue.contents.map((c) => c.id)).toEqual([pdf.id, text.id, official.id]);
    expect(catalogue.counts).toEqual({ ...emptyCatalogue().counts, contents: 3, documents: 3, compositions: 1 });
    expect(catalogue).toMatchObject({ schema: 'vorameline.catalogue', version: 1, assets: [] });
  });
});
