import { describe, expect, it } from 'vitest';
import { readPersonalTextRecord, type PersonalTextRecordV2 } from '../../content/personal/record';
import { stored } from '../../testing/personal-records';
import { personalObjectUrls } from './personal-object-urls';

describe('object URLs', () => {
  it('makes one URL per PDF and per distinct image, and revokes every one once', async () => {
    const created: Blob[] = [];
    const revoked: string[] = [];
    const factory = {
      createObjectURL: (blob: Blob) => `blob:${created.push(blob)}`,
      revokeObjectURL: (url: string) => void revoked.push(url),
    };
    const image = { id: 'personal-image:aa', mimeType: 'image/png', byteSize: 1, data: new Blob([new Uint8Array([1])], { type: 'image/png' }) };
    const pdf = new Blob([new Uint8Array([37, 80])], { type: 'application/pdf' });
    const records = [
      readPersonalTextRecord(stored({ id: 'personal:pdf', format: 'pdf', pdfData: pdf }), 'o'),
      readPersonalTextRecord(stored({ id: 'personal:a', assets: [image] }), 'o'),
      readPersonalTextRecord(stored({ id: 'personal:b', assets: [image] }), 'o'),
    ] as PersonalTextRecordV2[];
    const made = personalObjectUrls(records, factory);
    expect([...made.urls]).toEqual([
      ['personal-pdf:personal:pdf', 'blob:1'],
      ['personal-image:aa', 'blob:2'],
    ]);
    expect(created[0]).toBe(pdf);
    expect(created[1]).toBe(image.data);
    made.revoke();
    made.revoke();
    expect(revoked).toEqual(['blob:1', 'blob:2']);
  });
});
