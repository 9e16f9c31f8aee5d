// A personal text record as the personal library stores it, and the check a stored record passes
// before it is shown or written again.

import type { PersonalFormat, PersonalTextRecord } from '../catalogue';
import { validateDocument, type StructuredDocument } from '../documents';
import { isRecord } from '../json-values';
import { PERSONAL_IMPORT_MESSAGES } from './limits';

export const PERSONAL_TEXT_SCHEMA = 'vorameline.personal-text';
export const PERSONAL_TEXT_VERSION = 2;
/** The first format kept bytes as typed arrays, which the indexed database copies on the page's thread. */
const BYTES_VERSION = 1;
/** Owner of the records the editorial tools make; never an account id. */
export const EDITORIAL_OWNER = 'vorameline:editorial-packages';

/** An image packed with its document: a Blob of its MIME type. */
export interface PackedImage {
  id: string;
  mimeType: string;
  byteSize: number;
  data: Blob;
}

/** A text record as the personal library stores it. */
export interface PersonalTextRecordV2 extends PersonalTextRecord {
  schema: typeof PERSONAL_TEXT_SCHEMA;
  version: typeof PERSONAL_TEXT_VERSION;
  ownerId: string;
  assets: PackedImage[];
  document?: StructuredDocument;
  /** The PDF, typed `application/pdf`. */
  pdfData?: Blob;
}

const isText = (value: unknown): value is string => typeof value === 'string';

/** Stored data as a Blob of `type`: as kept by this version, or from the first version's bytes. */
function blobOf(value: unknown, version: number, type: string): Blob | null {
  if (version === PERSONAL_TEXT_VERSION) return value instanceof Blob ? value : null;
  if (value instanceof Uint8Array || value instanceof ArrayBuffer) return new Blob([value as Uint8Array<ArrayBuffer>], { type });
  return null;
}

function readAsset(value: unknown, version: number): PackedImage | null {
  if (!isRecord(value) || !isText(value.id) || !isText(value.mimeType)) return null;
  const data = blobOf(value.data, version, value.mimeType);
  return data === null ? null : { id: value.id, mimeType: value.mimeType, byteSize: data.size, data };
}

/**
 * A stored record as the library reads it, or null when it is not one this version can show. Records
 * written before owners existed take the owner being listed; records of the first version come back
 * in this version's form.
 */
export function readPersonalTextRecord(value: unknown, ownerId: string): PersonalTextRecordV2 | null {
  if (!isRecord(value) || value.schema !== PERSONAL_TEXT_SCHEMA) return null;
  const version = value.version;
  if (version !== PERSONAL_TEXT_VERSION && version !== BYTES_VERSION) return null;
  const { id, title, sourceFilename, sourceSha256, importedAt } = value;
  if (!isText(id) || !isText(title) || !isText(sourceFilename) || !isText(sourceSha256) || !isText(importedAt)) return null;
  if (!Array.isArray(value.assets)) return null;
  const assets = value.assets.map((asset) => readAsset(asset, version));
  if (assets.includes(null)) return null;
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
    assets: assets as PackedImage[],
  } as const;
  if (format === 'pdf') {
    const pdfData = blobOf(value.pdfData, version, 'application/pdf');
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
