// Stand-ins for the personal import's tests: files as an import reads them, archives, stored records.

import { zipSync } from 'fflate';
import type { ImportFile } from '../content/personal/file-import';
import type { PersonalTextRecordV2 } from '../content/personal/record';

const encoder = new TextEncoder();

export function fileOf(name: string, bytes: Uint8Array, type = ''): ImportFile {
  return new File([bytes.slice()], name, { type });
}

export const zip = (files: Record<string, Uint8Array | string>): Uint8Array =>
  zipSync(Object.fromEntries(Object.entries(files).map(([name, data]) => [name, typeof data === 'string' ? encoder.encode(data) : data])));

/** A stored record as the library would read it back, with `overrides`. */
export function stored(overrides: Partial<PersonalTextRecordV2> & Record<string, unknown>): unknown {
  return {
    schema: 'vorameline.personal-text',
    version: 2,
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
