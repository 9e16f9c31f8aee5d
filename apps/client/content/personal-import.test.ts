import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  colourTone,
  decodePage,
  documentForPublication,
  documentWithInlineImages,
  fileKey,
  importPersonalFile,
  MAX_ARCHIVE_FILES,
  normalisedPath,
  personalObjectUrls,
  readPersonalTextRecord,
  sortByTitle,
  type ImportFile,
  type PersonalTextRecordV1,
} from './personal-import';

const encoder = new TextEncoder();

function fileOf(name: string, bytes: Uint8Array, type = ''): ImportFile {
  return { name, type, size: bytes.byteLength, arrayBuffer: async () => bytes.slice().buffer };
}

const zip = (files: Record<string, Uint8Array | string>): Uint8Array =>
  zipSync(Object.fromEntries(Object.entries(files).map(([name, data]) => [name, typeof data === 'string' ? encoder.encode(data) : data])));

const now = () => new Date('2026-03-01T10:00:00Z');

describe('references to archive files', () => {
  it.each([
    ['Page_fichiers/Image001.PNG?x=1#top', 'image001.png'],
    ['dossier\\sous%20dossier\\É%C3%A9.jpg', 'éé.jpg'],
    ['%E0%A4.png', '%e0%a4.png'],
  ])('the key of %s is %s', (path, key) => {
    expect(fileKey(path)).toBe(key);
  });

  it('resolves "." and ".." in whole paths', () => {
    expect(normalisedPath('./a/b/../IMG.png')).toBe('a/img.png');
  });
});

describe('page decoding', () => {
  it.each([
    ['a declared Windows-1252 page', [...encoder.encode('<meta charset="windows-1252">'), 0xe9], 'é'],
    ['a declared UTF-8 page', [...encoder.encode("<meta content='text/html; charset=utf8'>"), 0xc3, 0xa9], 'é'],
    ['an undeclared UTF-8 page', [0xc3, 0xa9], 'é'],
    ['an undeclared page with a malformed sequence', [0x61, 0xe9, 0x62], 'aéb'],
  ])('reads %s', (_label, bytes, expected) => {
    expect(decodePage(new Uint8Array(bytes)).endsWith(expected)).toBe(true);
  });
});

describe('colour tones', () => {
  it.each([
    ['#c00', 'phonetic'],
    ['#C00000', 'phonetic'],
    ['0000ff', 'accent'],
    ['#808080', 'muted'],
    ['#333333', undefined],
    ['#000', undefined],
    ['red', undefined],
  ])('%s reads as %s', (colour, tone) => {
    expect(colourTone(colour)).toBe(tone);
  });
});

describe('PDF import', () => {
  const pdf = encoder.encode('%PDF-1.7 minimal');

  it('keeps the bytes and names the record after the file, the same file always giving the same id', async () => {
    const first = await importPersonalFile(fileOf('docs/Pūjā du matin.pdf', pdf), 'account-1', { now });
    const again = await importPersonalFile(fileOf('autre.bin', pdf, 'application/pdf'), 'account-1', { now });
    expect(first).toMatchObject({
      schema: 'vorameline.personal-text',
      version: 1,
      ownerId: 'account-1',
      title: 'Pūjā du matin',
      format: 'pdf',
      importedAt: '2026-03-01T10:00:00.000Z',
      assets: [],
    });
    expect(first.id).toMatch(/^personal:[0-9a-f]{32}$/);
    expect(first.sourceSha256.startsWith(first.id.slice('personal:'.length))).toBe(true);
    expect(again.id).toBe(first.id);
    expect([...(first.pdfData ?? [])]).toEqual([...pdf]);
  });

  it('names an unnamed PDF', async () => {
    expect((await importPersonalFile(fileOf('.pdf', pdf), 'account-1')).title).toBe('Document PDF personnel');
  });
});

describe('import refusals', () => {
  const big = (name: string, size: number): ImportFile => ({ name, type: '', size, arrayBuffer: async () => new ArrayBuffer(0) });
  const many = Object.fromEntries(Array.from({ length: MAX_ARCHIVE_FILES + 1 }, (_, i) => [`f${i}.txt`, 'x']));

  it.each([
    ['a blank owner', fileOf('a.pdf', new Uint8Array(1)), '   ', 'Connecte un compte avant d’utiliser la bibliothèque personnelle.'],
    ['another kind of file', fileOf('notes.docx', new Uint8Array(1)), 'a', 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.'],
    ['a PDF over 100 MiB', big('a.pdf', 104_857_601), 'a', 'Ce PDF dépasse la limite autorisée de 100 Mo.'],
    ['an archive over 50 MiB', big('a.zip', 52_428_801), 'a', 'Cette archive dépasse la limite autorisée de 50 Mo.'],
    ['a damaged archive', fileOf('a.zip', encoder.encode('PK not really')), 'a', 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.'],
    ['an archive of 501 files', fileOf('a.zip', zip(many)), 'a', 'L’archive contient plus de 500 fichiers.'],
    ['an archive without a page', fileOf('a.ZIP', zip({ 'img.png': 'x' })), 'a', 'Le ZIP doit contenir exactement un document HTML.'],
    ['an archive with two pages', fileOf('a.zip', zip({ 'a.htm': 'x', 'b/B.HTML': 'y' })), 'a', 'Le ZIP doit contenir exactement un document HTML.'],
  ])('refuses %s', async (_label, file, owner, message) => {
    await expect(importPersonalFile(file, owner)).rejects.toThrow(message);
  });
});

function stored(overrides: Partial<PersonalTextRecordV1> & Record<string, unknown>): unknown {
  return {
    schema: 'vorameline.personal-text',
    version: 1,
    id: 'personal:1',
    title: 'Titre',
    sourceFilename: 'a.zip',
    sourceSha256: 'ab'.repeat(32),
    importedAt: '2026-03-01T10:00:00.000Z',
    format: 'structured',
    document: { schema: 'vorameline.document', version: 1, language: 'fr', title: 'Titre', blocks: [{ type: 'separator' }] },
    assets: [],
    ...overrides,
  };
}

describe('stored records', () => {
  it.each([
    ['a later version', stored({ version: 2 } as never)],
    ['a record without assets', stored({ assets: undefined } as never)],
    ['a text whose document does not validate', stored({ document: { schema: 'vorameline.document', version: 1, blocks: [] } as never })],
    ['a PDF without its bytes', stored({ format: 'pdf', document: undefined })],
  ])('passes over %s', (_label, value) => {
    expect(readPersonalTextRecord(value, 'owner')).toBeNull();
  });

  it('gives an ownerless record the owner being listed and reads an unknown format as structured', () => {
    expect(readPersonalTextRecord(stored({ format: 'docx' as never }), 'owner')).toMatchObject({ ownerId: 'owner', format: 'structured' });
  });

  it('sorts titles in French order', () => {
    const titles = sortByTitle([{ title: 'Zèbre' }, { title: 'écho' }, { title: 'Été' }, { title: 'abc' }]).map((record) => record.title);
    expect(titles).toEqual(['abc', 'écho', 'Été', 'Zèbre']);
  });
});

describe('object URLs', () => {
  it('makes one URL per PDF and per distinct image, and revokes every one once', async () => {
    const created: Blob[] = [];
    const revoked: string[] = [];
    const factory = {
      createObjectURL: (blob: Blob) => `blob:${created.push(blob)}`,
      revokeObjectURL: (url: string) => void revoked.push(url),
    };
    const image = { id: 'personal-image:aa', mimeType: 'image/png', byteSize: 1, data: new Uint8Array([1]) };
    const records = [
      readPersonalTextRecord(stored({ id: 'personal:pdf', format: 'pdf', pdfData: new Uint8Array([37, 80]) }), 'o'),
      readPersonalTextRecord(stored({ id: 'personal:a', assets: [image] }), 'o'),
      readPersonalTextRecord(stored({ id: 'personal:b', assets: [image] }), 'o'),
    ] as PersonalTextRecordV1[];
    const made = personalObjectUrls(records, factory);
    expect([...made.urls]).toEqual([
      ['personal-pdf:personal:pdf', 'blob:1'],
      ['personal-image:aa', 'blob:2'],
    ]);
    expect(created.map((blob) => blob.type)).toEqual(['application/pdf', 'image/png']);
    made.revoke();
    made.revoke();
    expect(revoked).toEqual(['blob:1', 'blob:2']);
  });
});

describe('publication', () => {
  const gif = { id: 'personal-image:g', mimeType: 'image/gif', byteSize: 3, data: new Uint8Array([71, 73, 70]) };
  const block = (resourceId: string) => ({
    schema: 'vorameline.document',
    version: 1,
    language: 'fr',
    title: 'T',
    blocks: [{ type: 'image', resourceId, alt: '' }, { type: 'paragraph', content: [{ type: 'image', resourceId: 'data:image/png;base64,AA==', alt: '' }] }],
  });
  const html = (src: string) => ({
    schema: 'vorameline.html-document',
    version: 1,
    format: 'vorameline-html-v1',
    language: 'fr',
    title: 'T',
    bodyHtml: `<main class="vm-document"><p><img src="${src}" loading="lazy"></p></main>`,
    layers: ['iast'],
    features: { iastQuillore: false, vedicAccents: false, endnotes: false },
    sections: [],
  });
  const record = (overrides: Record<string, unknown>) => readPersonalTextRecord(stored(overrides), 'o') as PersonalTextRecordV1;

  it('writes packed images into the document as data URLs', () => {
    expect(documentWithInlineImages(record({ document: block(gif.id), assets: [gif] }))).toMatchObject({
      blocks: [{ resourceId: 'data:image/gif;base64,R0lG' }, { content: [{ resourceId: 'data:image/png;base64,AA==' }] }],
    });
    const inlined = documentWithInlineImages(record({ format: 'html', document: html('vorameline-asset://personal-image%3Ag'), assets: [gif] }));
    expect(inlined).toMatchObject({ bodyHtml: '<main class="vm-document"><p><img src="data:image/gif;base64,R0lG" loading="lazy"></p></main>' });
  });

  it.each([
    ['a PDF', () => documentForPublication(record({ format: 'pdf', pdfData: new Uint8Array([1]), document: undefined })), 'Une publication officielle doit provenir d’une archive ZIP structurée.'],
    ['an SVG image', () => documentForPublication(record({ assets: [{ ...gif, mimeType: 'image/svg+xml' }] })), 'L’image « personal-image:g » utilise un format non publiable. Utilise PNG, JPEG, GIF ou WebP.'],
    ['references without assets', () => documentForPublication(record({ document: block('personal-image:x') })), 'Le document référence des images absentes du paquet : personal-image:x.'],
    ['an unknown packed image', () => documentWithInlineImages(record({ format: 'html', document: html('vorameline-asset://personal-image%3Ay'), assets: [gif] })), 'L’image « personal-image:y » est absente.'],
  ])('refuses %s', (_label, run, message) => {
    expect(run).toThrow(message);
  });

  it('keeps references to packed assets in a copy', () => {
    const original = record({ document: block(gif.id), assets: [gif] });
    const copy = documentForPublication(original);
    expect(copy).toEqual(original.document);
    expect(copy).not.toBe(original.document);
  });
});
