import { describe, expect, it } from 'vitest';
import type { ImportFile } from '../../content/personal/file-import';
import type { PersonalTextRecordV2 } from '../../content/personal/record';
import { openingOf } from '../../content/opening';
import { createPersonalLibrary, legacyAdoption, openPersonalTextStore, type PersonalTextStore } from './personal-library';

const encoder = new TextEncoder();

function pdf(name: string, text = name, type = 'application/pdf'): ImportFile {
  return new File([encoder.encode(`%PDF ${text}`)], name, { type });
}

/** The store as the library sees it, in memory; `failing` makes the next operation of that name fail. */
function memoryStore() {
  const rows = new Map<string, PersonalTextRecordV2>();
  const failing = new Set<string>();
  const fail = (operation: string) => {
    if (failing.delete(operation)) throw new Error(`Échec : ${operation}`);
  };
  const store: PersonalTextStore = {
    async list(ownerId) {
      fail('list');
      return [...rows.values()].filter((record) => record.ownerId === ownerId).sort((a, b) => a.title.localeCompare(b.title, 'fr'));
    },
    async save(record) {
      fail('save');
      rows.set(`${record.ownerId}/${record.id}`, record);
    },
    async remove(ownerId, id) {
      fail('remove');
      rows.delete(`${ownerId}/${id}`);
    },
    async purgeEditorial() {},
  };
  return { store, rows, failing };
}

function setup() {
  const memory = memoryStore();
  const notices: [string, boolean][] = [];
  const live = new Set<string>();
  let made = 0;
  const library = createPersonalLibrary({
    store: memory.store,
    notify: (text, isError) => void notices.push([text, isError]),
    objectUrls: {
      createObjectURL: () => {
        const url = `blob:${++made}`;
        live.add(url);
        return url;
      },
      revokeObjectURL: (url) => void live.delete(url),
    },
  });
  return { library, notices, live, ...memory };
}

describe('personal library', () => {
  it('asks for an account before importing', async () => {
    const { library, notices, rows } = setup();
    await library.importFiles([pdf('a.pdf')]);
    expect(notices).toEqual([['Connecte un compte avant d’importer un document personnel.', true]]);
    expect(rows.size).toBe(0);
  });

  it('imports one file after the other, keeps the list sorted and reports failures by file', async () => {
    const { library, notices, rows } = setup();
    await library.load('account-1');
    const outcome = await library.importFiles([pdf('Védique.pdf'), pdf('notes.txt', 'x', 'text/plain'), pdf('abc.pdf')]);
    const refusal = 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.';
    expect(outcome.failures).toEqual([{ name: 'notes.txt', message: refusal }]);
    expect(library.records.value.map((record) => record.title)).toEqual(['abc', 'Védique']);
    expect(library.contents.value.map((content) => [content.title, content.origin, content.categoryLabel])).toEqual([
      ['abc', 'personal', 'PDF'],
      ['Védique', 'personal', 'PDF'],
    ]);
    expect(rows.size).toBe(2);
    expect(notices).toEqual([
      [refusal, true],
      ['2 documents personnels importés dans la bibliothèque de ce compte.', false],
    ]);
    expect(library.importing.value).toBe(false);
  });

  it.each([
    [1, '1 document personnel importé dans la bibliothèque de ce compte.'],
    [3, '3 documents personnels importés dans la bibliothèque de ce compte.'],
  ])('announces %i import(s)', async (count, message) => {
    const { library, notices } = setup();
    await library.load('account-1');
    await library.importFiles(Array.from({ length: count }, (_, i) => pdf(`f${i}.pdf`)));
    expect(notices.at(-1)).toEqual([message, false]);
  });

  it('replaces a re-imported PDF and stores nothing when the write fails', async () => {
    const { library, failing, rows } = setup();
    await library.load('account-1');
    await library.importFiles([pdf('a.pdf', 'same'), pdf('b.pdf', 'same')]);
    expect(library.records.value.map((record) => record.title)).toEqual(['b']);
    failing.add('save');
    await library.importFiles([pdf('c.pdf')]);
    expect(library.records.value).toHaveLength(1);
    expect(rows.size).toBe(1);
  });

  it('makes the PDF openable on this device and revokes every URL when the documents change', async () => {
    const { library, live } = setup();
    await library.load('account-1');
    await library.importFiles([pdf('a.pdf')]);
    const content = library.contents.value[0];
    if (content === undefined) throw new Error('no content');
    const opening = openingOf(content, library.pdfAvailable(content.id));
    expect(opening).toEqual({ kind: 'pdf', url: `personal-pdf:${content.id}` });
    expect(opening.kind === 'pdf' && library.resolveUrl(opening.url)).toBe('blob:1');
    expect([...live]).toEqual(['blob:1']);
    await library.importFiles([pdf('b.pdf')]);
    expect(live.size).toBe(2);
    library.clear();
    expect(live.size).toBe(0);
    expect(library.pdfAvailable(content.id)).toBe(false);
  });

  it('deletes a record of this account only when the store did', async () => {
    const { library, notices, failing, rows } = setup();
    await library.load('account-1');
    await library.importFiles([pdf('Rituel.pdf')]);
    const id = library.records.value[0]?.id ?? '';
    failing.add('remove');
    expect(await library.remove(id)).toBe(false);
    expect(library.records.value).toHaveLength(1);
    expect(await library.remove(id)).toBe(true);
    expect(library.records.value).toEqual([]);
    expect(rows.size).toBe(0);
    expect(notices.slice(-2)).toEqual([
      ['Échec : remove', true],
      ['Document personnel « Rituel » supprimé de ce compte.', false],
    ]);
  });

  it('keeps each account to its own records and ignores a late answer for the previous account', async () => {
    const { library, store } = setup();
    await library.load('account-1');
    await library.importFiles([pdf('un.pdf')]);
    await library.load('account-2');
    expect(library.records.value).toEqual([]);
    const first = library.load('account-1');
    const second = library.load('account-2');
    await Promise.all([first, second]);
    expect(library.accountId.value).toBe('account-2');
    expect(library.records.value).toEqual([]);
    expect(await store.list('account-1')).toHaveLength(1);
  });

  it('reports a store that cannot be read', async () => {
    const { library, notices, failing } = setup();
    failing.add('list');
    await library.load('account-1');
    expect(library.records.value).toEqual([]);
    expect(notices).toEqual([['Échec : list', true]]);
  });
});

describe('personal text store', () => {
  it('says so where the web view has no indexed database', async () => {
    await expect(openPersonalTextStore(undefined).list('a')).rejects.toThrow('Le stockage de textes personnels est indisponible dans ce navigateur.');
  });

  it('refuses to write a record of a later format', async () => {
    const record = { schema: 'vorameline.personal-text', version: 3 } as unknown as PersonalTextRecordV2;
    await expect(openPersonalTextStore(undefined).save(record)).rejects.toThrow(
      'Ce document personnel nécessite une version plus récente d’Zodozi Quillore.',
    );
  });

  const legacyRecord = {
    schema: 'vorameline.personal-text',
    version: 1,
    ownerId: 'someone-else',
    id: 'personal:1',
    title: 'Ancien',
    sourceFilename: 'a.pdf',
    sourceSha256: 'ab'.repeat(32),
    importedAt: '2025-01-01T00:00:00.000Z',
    format: 'pdf',
    pdfData: new Uint8Array([1]),
    assets: [],
  };

  it.each([
    ['no earlier adoption', undefined, [{ ...legacyRecord, version: 2, ownerId: 'me', pdfData: expect.any(Blob) }]],
    ['an earlier adoption', { key: 'legacy-owner', ownerId: 'other' }, null],
  ])('adopts the first version’s readable records after %s', (_label, metadata, expected) => {
    expect(legacyAdoption(metadata, [legacyRecord, { schema: 'x' }], 'me')).toEqual(expected);
  });
});
