// The catalogue shipped with the program: every entry must describe its document file exactly, as
// the reader trusts the file's sizes and texts without reading the documents again.

import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  CATALOGUE_ROOT,
  CATALOGUE_SCHEMA,
  categorySlug,
  compositionReadability,
  isOfflinePolicy,
  READER_VERSION,
  type Catalogue,
  type FileResourceEntry,
} from './catalogue';
import { documentText, imageReferences, validateDocument } from './documents';

const STATIC = join(import.meta.dirname, '..', 'static');
const manifest = JSON.parse(readFileSync(join(STATIC, CATALOGUE_ROOT, 'manifest.json'), 'utf8')) as Catalogue;
const fileOf = (path: string) => readFileSync(join(STATIC, path));

/** Section blocks anywhere in a document, in document order, tables and lists included. */
function sections(document: unknown): { id: string; title: string }[] {
  const found: { id: string; title: string }[] = [];
  const stack: unknown[] = [document];
  while (stack.length > 0) {
    const node = stack.pop();
    if (Array.isArray(node)) stack.push(...[...node].reverse());
    else if (typeof node === 'object' && node !== null) {
      const block = node as { type?: unknown; id?: unknown; title?: unknown };
      if (block.type === 'section') found.push({ id: String(block.id), title: String(block.title) });
      stack.push(...Object.values(node).reverse());
    }
  }
  return found;
}

const withoutDiacritics = (text: string) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '');

describe('built-in catalogue', () => {
  it('is a catalogue file of this reader', () => {
    expect(manifest.schema).toBe(CATALOGUE_SCHEMA);
    expect(manifest.version).toBe(1);
    expect(manifest.source?.readerVersion).toBe(READER_VERSION);
    expect(manifest.source?.libraryId).toMatch(/^[a-z0-9-]+$/);
    expect(Number.isNaN(Date.parse(manifest.source?.generatedAt ?? ''))).toBe(false);
    expect(manifest.source?.generatedAt).toMatch(/(Z|[+-]\d\d:\d\d)$/);
  });

  it.each(manifest.contents.map((content) => [content.id, content] as const))('describes %s exactly', (id, content) => {
    expect(content.documentPath).toBe(`${CATALOGUE_ROOT}/documents/${id}@${content.publishedVersion}.json`);
    const bytes = fileOf(content.documentPath);
    const document: unknown = JSON.parse(bytes.toString('utf8'));
    expect(validateDocument(document)).toEqual({ valid: true, errors: [] });
    expect(content.searchableText).toBe(documentText(document));
    expect(content.searchAliases).toEqual([id, id.replace('.', ' '), withoutDiacritics(content.title)]);
    expect(content.sourceArchiveSha256).toBe(createHash('sha256').update(bytes).digest('hex'));
    expect(content.publishedVersion).toMatch(/^\d+\.\d+\.\d+$/);
    expect(content.kind).toBe('liturgical_text');
    expect(typeof content.fixesContentErrors).toBe('boolean');
    const [resource, ...others] = content.resources as FileResourceEntry[];
    expect(others).toEqual([]);
    expect(resource).toMatchObject({ id: `structured-text:${id}@${content.publishedVersion}`, kind: 'structured_text', title: 'Texte structuré', byteSize: bytes.byteLength });
    expect(isOfflinePolicy(resource?.offlinePolicy)).toBe(true);
  });

  it('ships French block documents whose sections are numbered slugs of their titles', () => {
    for (const content of manifest.contents) {
      const document = JSON.parse(fileOf(content.documentPath).toString('utf8')) as { schema: string; language: string };
      expect([document.schema, document.language]).toEqual(['vorameline.document', 'fr']);
      const found = sections(document);
      expect(found.map((section) => section.id)).toEqual(found.map((section, index) => `${categorySlug(section.title)}-${index + 1}`));
    }
  });

  it('ships every image it names, as described', () => {
    const assetIds = new Set(manifest.assets.map((asset) => asset.id));
    for (const content of manifest.contents) {
      for (const id of imageReferences(JSON.parse(fileOf(content.documentPath).toString('utf8')))) expect(assetIds).toContain(id);
    }
    for (const asset of manifest.assets) {
      const bytes = fileOf(asset.path);
      const sha256 = createHash('sha256').update(bytes).digest('hex');
      const extension = { 'image/jpeg': 'jpg', 'image/png': 'png', 'image/gif': 'gif' }[asset.mimeType];
      expect(asset).toEqual({ id: `image:${sha256}`, kind: 'image', path: `${CATALOGUE_ROOT}/assets/${sha256}.${extension}`, mimeType: asset.mimeType, sha256, byteSize: bytes.byteLength });
    }
    expect(readdirSync(join(STATIC, CATALOGUE_ROOT, 'assets')).sort()).toEqual(manifest.assets.map((asset) => asset.path.split('/').pop()).sort());
  });

  it('lists every document file and counts what it holds', () => {
    const documents = manifest.contents.map((content) => JSON.parse(fileOf(content.documentPath).toString('utf8')) as unknown);
    expect(readdirSync(join(STATIC, CATALOGUE_ROOT, 'documents')).sort()).toEqual(
      manifest.contents.map((content) => content.documentPath.split('/').pop()).sort(),
    );
    expect(new Set(manifest.contents.map((content) => content.id)).size).toBe(manifest.contents.length);
    expect(manifest.counts).toEqual({
      contents: manifest.contents.length,
      documents: documents.length,
      sourceImageFiles: manifest.assets.length,
      imageOccurrences: documents.reduce((sum: number, document) => sum + imageReferences(document).length, 0),
      uniqueImageAssets: manifest.assets.length,
      sections: documents.reduce((sum: number, document) => sum + sections(document).length, 0),
      compositions: manifest.compositions.length,
    });
  });

  it('offers only practices that can be read', () => {
    expect(manifest.compositions.length).toBeGreaterThan(0);
    for (const composition of manifest.compositions) {
      expect(compositionReadability(manifest, composition).readable).toBe(true);
    }
  });
});
