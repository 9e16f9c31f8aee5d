import { describe, expect, it } from 'vitest';
import { stored } from '../../testing/personal-records';
import { readPersonalTextRecord, sortByTitle } from './record';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
const PDF = new TextEncoder().encode('%PDF-1.4');
const bytesOf = async (blob: Blob | undefined): Promise<Uint8Array> => new Uint8Array((await blob?.arrayBuffer()) ?? []);

describe('stored records', () => {
  it.each([
    ['a later version', stored({ version: 3 } as never)],
    ['a record without assets', stored({ assets: undefined } as never)],
    ['an image kept as bytes in this version', stored({ assets: [{ id: 'personal-image:a', mimeType: 'image/png', byteSize: 4, data: PNG }] } as never)],
    ['a first-version image without its bytes', stored({ version: 1, assets: [{ id: 'personal-image:a', mimeType: 'image/png', byteSize: 4 }] } as never)],
    ['a text whose document does not validate', stored({ document: { schema: 'vorameline.document', version: 1, blocks: [] } as never })],
    ['a PDF without its bytes', stored({ format: 'pdf', document: undefined })],
  ])('passes over %s', (_label, value) => {
    expect(readPersonalTextRecord(value, 'owner')).toBeNull();
  });

  it.each([
    ['a text and its image', { assets: [{ id: 'personal-image:a', mimeType: 'image/png', byteSize: 4, data: PNG }] }, 'image/png', PNG],
    ['a PDF', { format: 'pdf', document: undefined, pdfData: PDF.buffer }, 'application/pdf', PDF],
  ])('opens %s stored by the first version, whose bytes were typed arrays, in this version’s form', async (_label, fields, type, bytes) => {
    const record = readPersonalTextRecord(stored({ version: 1, ...fields } as never), 'owner');
    expect(record).toMatchObject({ version: 2, id: 'personal:1', title: 'Titre' });
    const data = record?.format === 'pdf' ? record.pdfData : record?.assets[0]?.data;
    expect(data?.type).toBe(type);
    expect(await bytesOf(data)).toEqual(bytes);
    expect(record?.assets.map((asset) => asset.byteSize)).toEqual(record?.format === 'pdf' ? [] : [4]);
  });

  it('gives an ownerless record the owner being listed and reads an unknown format as structured', () => {
    expect(readPersonalTextRecord(stored({ format: 'docx' as never }), 'owner')).toMatchObject({ ownerId: 'owner', format: 'structured' });
  });

  it('sorts titles in French order', () => {
    const titles = sortByTitle([{ title: 'Zèbre' }, { title: 'écho' }, { title: 'Été' }, { title: 'abc' }]).map((record) => record.title);
    expect(titles).toEqual(['abc', 'écho', 'Été', 'Zèbre']);
  });
});
