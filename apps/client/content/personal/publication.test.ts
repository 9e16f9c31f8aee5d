import { describe, expect, it } from 'vitest';
import { stored } from '../../testing/personal-records';
import { documentForPublication, documentWithInlineImages } from './publication';
import { readPersonalTextRecord, type PersonalTextRecordV2 } from './record';

describe('publication', () => {
  const gif = { id: 'personal-image:g', mimeType: 'image/gif', byteSize: 3, data: new Blob([new Uint8Array([71, 73, 70])], { type: 'image/gif' }) };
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
  const record = (overrides: Record<string, unknown>) => readPersonalTextRecord(stored(overrides), 'o') as PersonalTextRecordV2;

  it('writes packed images into the document as data URLs', async () => {
    expect(await documentWithInlineImages(record({ document: block(gif.id), assets: [gif] }))).toMatchObject({
      blocks: [{ resourceId: 'data:image/gif;base64,R0lG' }, { content: [{ resourceId: 'data:image/png;base64,AA==' }] }],
    });
    const inlined = await documentWithInlineImages(record({ format: 'html', document: html('vorameline-asset://personal-image%3Ag'), assets: [gif] }));
    expect(inlined).toMatchObject({ bodyHtml: '<main class="vm-document"><p><img src="data:image/gif;base64,R0lG" loading="lazy"></p></main>' });
  });

  it.each([
    ['a PDF', () => documentForPublication(record({ format: 'pdf', pdfData: new Blob(['%PDF']), document: undefined })), 'Une publication officielle doit provenir d’une archive ZIP structurée.'],
    ['an SVG image', () => documentForPublication(record({ assets: [{ ...gif, mimeType: 'image/svg+xml' }] })), 'L’image « personal-image:g » utilise un format non publiable. Utilise PNG, JPEG, GIF ou WebP.'],
    ['references without assets', () => documentForPublication(record({ document: block('personal-image:x') })), 'Le document référence des images absentes du paquet : personal-image:x.'],
    ['an unknown packed image', () => documentWithInlineImages(record({ format: 'html', document: html('vorameline-asset://personal-image%3Ay'), assets: [gif] })), 'L’image « personal-image:y » est absente.'],
  ])('refuses %s', async (_label, run, message) => {
    await expect(Promise.resolve().then(run)).rejects.toThrow(message);
  });

  it('keeps references to packed assets in a copy', () => {
    const original = record({ document: block(gif.id), assets: [gif] });
    const copy = documentForPublication(original);
    expect(copy).toEqual(original.document);
    expect(copy).not.toBe(original.document);
  });
});
