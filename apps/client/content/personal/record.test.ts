import { describe, expect, it } from 'vitest';
import { stored } from '../../testing/personal-records';
import { readPersonalTextRecord, sortByTitle } from './record';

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
