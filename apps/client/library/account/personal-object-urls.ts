// What the reader opens of the personal library: object URLs over the stored Blobs of its PDFs and
// packed images (no bytes are copied), made and revoked together.

import type { PersonalTextRecordV2 } from '../../content/personal/record';

export interface ObjectUrlFactory {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

export interface PersonalObjectUrls {
  /** `personal-pdf:<record id>` for each PDF, the asset id for each packed image. */
  urls: Map<string, string>;
  revoke(): void;
}

export const personalPdfKey = (recordId: string): string => `personal-pdf:${recordId}`;

export function personalObjectUrls(records: readonly PersonalTextRecordV2[], factory: ObjectUrlFactory = URL): PersonalObjectUrls {
  const urls = new Map<string, string>();
  for (const record of records) {
    if (record.format === 'pdf' && record.pdfData) {
      urls.set(personalPdfKey(record.id), factory.createObjectURL(record.pdfData));
    }
    for (const asset of record.assets) {
      if (urls.has(asset.id)) continue;
      urls.set(asset.id, factory.createObjectURL(asset.data));
    }
  }
  let revoked = false;
  return {
    urls,
    revoke() {
      if (revoked) return;
      revoked = true;
      for (const url of urls.values()) factory.revokeObjectURL(url);
    },
  };
}
