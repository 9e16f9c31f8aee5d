// A personal text record as the personal library stores it, and the check a stored record passes
// before it is shown or written again.

import type { PersonalFormat, PersonalTextRecord } from '../catalogue';
import { validateDocument, type StructuredDocument } from '../documents';
import { isRecord } from '../json-values';
import { PERSONAL_IMPORT_MESSAGES } from './limits';

export const PERSONAL_TEXT_SCHEMA = 'vorameline.personal-text';
export const PERSONAL_TEXT_VERSION = 1;
/** Owner of the records the editorial tools make; never an account id. */
export const EDITORIAL_OWNER = 'vorameline:editorial-packages';

/** An image packed with its document. */
export interface PackedImage {
  id: string;
  mimeType: string;
  byteSize: number;
  data: Uint8Array;
}

/** A text record as the personal library stores it. */
export interface PersonalTextRecordV1 extends PersonalTextRecord {
  schema: typeof PERSONAL_TEXT_SCHEMA;
  version: typeof PERSONAL_TEXT_VERSION;
  ownerId: string;
  assets: PackedImage[];
  document?: StructuredDocument;
  pdfData?: Uint8Array;
}

const isText = (value: unknown): value is string => typeof value === 'string';

function bytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}

/**
 * A stored record as the library reads it, or null when it is not one this version can show. Records
 * written before owners existed take the owner being listed.
 */
export function readPersonalTextRecord(value: unknown, ownerId: string): PersonalTextRecordV1 | null {
  if (!isRecord(value) || value.schema !== PERSONAL_TEXT_SCHEMA || value.version !== PERSONAL_TEXT_VERSION) return null;
  const { id, title, sourceFilename, sourceSha256, importedAt } = value;
  if (!isText(id) || !isText(title) || !isText(sourceFilename) || !isText(sourceSha256) || !isText(importedAt)) return null;
  if (!Array.isArray(value.assets)) return null;
  const format: PersonalFormat = value.format === 'pdf' || value.format === 'html' ? value.format : 'structured';
  const base = {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId: isText(value.ownerId) && value.ownerId !== '' ? value.ownerId : ownerId,
    id,
    title,
    sourceFilename,
    sourceSha256,
    importedAt,
    format,
    assets: value.assets as PackedImage[],
  } as const;
  if (format === 'pdf') {
    const pdfData = bytes(value.pdfData);
    return pdfData ? { ...base, pdfData } : null;
  }
  return validateDocument(value.document).valid ? { ...base, document: value.document as StructuredDocument } : null;
}

/** A record this version may write; a later record format is refused rather than overwritten. */
export function checkSavable(record: { schema?: unknown; version?: unknown }): void {
  if (record.schema !== PERSONAL_TEXT_SCHEMA || record.version !== PERSONAL_TEXT_VERSION) {
    throw new Error(PERSONAL_IMPORT_MESSAGES.newerRecord);
  }
}

const titleOrder = new Intl.Collator('fr');

export function sortByTitle<T extends { title: string }>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => titleOrder.compare(a.title, b.title));
}
