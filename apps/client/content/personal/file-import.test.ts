// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { BlockDocument, HtmlDocument } from '../documents';
import { fileOf, zip } from '../../testing/personal-records';
import { sha256Hex } from '../sha256';
import { importPersonalFile, type ImportFile } from './file-import';
import { MAX_ARCHIVE_FILES } from './limits';

const encoder = new TextEncoder();
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const archive = (name: string, files: Record<string, Uint8Array | string>): ImportFile => fileOf(name, zip(files), 'application/zip');
const now = () => new Date('2026-03-01T10:00:00Z');

describe('PDF import', () => {
  const pdf = encoder.encode('%PDF-1.7 minimal');

  it('keeps the bytes and names the record after the file, the same file always giving the same id', async () => {
    const first = await importPersonalFile(fileOf('docs/Pūjā du matin.pdf', pdf), 'account-1', { now });
    const again = await importPersonalFile(fileOf('autre.bin', pdf, 'application/pdf'), 'account-1', { now });
    expect(first).toMatchObject({
      schema: 'vorameline.personal-text',
      version: 2,
      ownerId: 'account-1',
      title: 'Pūjā du matin',
      format: 'pdf',
      importedAt: '2026-03-01T10:00:00.000Z',
      assets: [],
    });
    expect(first.id).toMatch(/^personal:[0-9a-f]{32}$/);
    expect(first.sourceSha256.startsWith(first.id.slice('personal:'.length))).toBe(true);
    expect(again.id).toBe(first.id);
    expect(first.pdfData?.type).toBe('application/pdf');
    expect(new Uint8Array((await first.pdfData?.arrayBuffer()) ?? [])).toEqual(pdf);
  });

  it('names an unnamed PDF', async () => {
    expect((await importPersonalFile(fileOf('.pdf', pdf), 'account-1')).title).toBe('Document PDF personnel');
  });
});

describe('import refusals', () => {
  // A file that only claims its size: the refusal must come before anything is read.
  const big = (name: string, size: number): ImportFile => Object.defineProperty(new File([], name), 'size', { value: size });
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

describe('archive import', () => {
  it('converts a plain page with two copies of one image into a block text with one asset', async () => {
    const page = '<html lang="sa"><body><h1>Śiva</h1><p><img src="page_files/image001.png" alt="Image31 Copie 1"></p><p><img src="image002.png" alt="Fleur"></p></body></html>';
    const record = await importPersonalFile(
      archive('export/Rituel.zip', { 'rituel.htm': page, 'page_files/image001.png': PNG, 'page_files/image002.png': PNG }),
      'account-1',
    );
    const id = record.assets[0]?.id;
    expect(record.assets).toHaveLength(1);
    expect(id).toBe(`personal-image:${await sha256Hex(PNG)}`);
    expect(record.assets[0]).toMatchObject({ mimeType: 'image/png', byteSize: PNG.byteLength, data: { type: 'image/png' } });
    expect(new Uint8Array((await record.assets[0]?.data.arrayBuffer()) ?? [])).toEqual(PNG);
    expect(record).toMatchObject({ format: 'structured', title: 'Śiva', sourceFilename: 'export/Rituel.zip' });
    expect(record.id).toBe(`personal:${record.sourceSha256.slice(0, 32)}`);
    const document = record.document as BlockDocument;
    expect(document.language).toBe('sa');
    expect(document.blocks).toEqual([
      { type: 'section', id: 'siva-1', title: 'Śiva', level: 1 },
      { type: 'paragraph', content: [{ type: 'image', resourceId: id, alt: '' }] },
      { type: 'paragraph', content: [{ type: 'image', resourceId: id, alt: 'Fleur' }] },
    ]);
  });

  it('keeps a page in the document vocabulary as HTML, with its images packed', async () => {
    const page = '<html><head><title>Mantra</title></head><body><main class="vm-document"><p class="vm-mantra" data-vm-layer="IAST">om <img src="./img/A.png"></p></main></body></html>';
    const record = await importPersonalFile(archive('a.zip', { 'p.html': page, 'img/a.png': PNG }), 'account-1');
    expect(record.format).toBe('html');
    const document = record.document as HtmlDocument;
    expect(document.layers).toEqual(['iast']);
    expect(document.bodyHtml).toContain(`src="vorameline-asset://${encodeURIComponent(record.assets[0]?.id ?? '')}"`);
  });

  it.each([
    ['an image missing from the archive', '<p><img src="absente.png"></p>', 'Image HTML introuvable dans l’archive : absente.png'],
    ['an image without a source', '<p>a<img></p>', 'Image HTML introuvable dans l’archive : (vide)'],
    ['a page with nothing to read', '<p> </p><header>En-tête</header>', 'Le document « Vide » ne contient aucun bloc importable.'],
  ])('refuses %s and stores nothing', async (_label, body, message) => {
    await expect(importPersonalFile(archive('Vide.zip', { 'x.htm': `<body>${body}</body>` }), 'a')).rejects.toThrow(message);
  });
});
