// A member's own files turned into text records of the personal library: a PDF kept as it is, or a ZIP
// archive holding one HTML page and its images, converted into a document. Pages that already use the
// document vocabulary become HTML documents; anything else (typically a word processor's export) is
// read paragraph by paragraph into the block form. Parsing needs a DOM (the page's own DOMParser).
// Every failure throws an Error with the French message shown to the member; nothing is stored then.

import { defaultArchiveReader, defaultDigest, refusedWith, type ArchiveReader, type FileDigest, type OpenedArchive } from '../archive-reader';
import type { PersonalFormat } from '../catalogue';
import { HTML_DOCUMENT_SCHEMA, validateDocument, type StructuredDocument } from '../documents';
import { hasExtensionOf, mimeTypeOf } from '../file-types';
import { convertToBlocks } from './blocks';
import { normaliseHtmlPage } from './html-page';
import { MAX_ARCHIVE_BYTES, MAX_ARCHIVE_FILES, MAX_PDF_BYTES, MAX_UNPACKED_BYTES, PERSONAL_IMPORT_MESSAGES } from './limits';
import { decodePage, fileKey, normalisedPath, type ImageMap } from './page';
import { isSuspiciousRatio, type ZipEntry, type ZipRefusal } from '../zip-archive';
import { EDITORIAL_OWNER, PERSONAL_TEXT_SCHEMA, PERSONAL_TEXT_VERSION, type PackedImage, type PersonalTextRecordV2 } from './record';

/** A file to import: the page's File. A Blob, so that it reaches the archive reader's worker unread. */
export interface ImportFile extends Blob {
  readonly name: string;
}

export interface ImportOptions {
  now?: () => Date;
  /** Parses a page; the web view's DOMParser by default. */
  parseHtml?: (text: string) => Document;
  /** Opens archives; a worker in the page by default. */
  archiveReader?: ArchiveReader;
  /** Hashes a PDF; the archive reader's worker by default. */
  digest?: FileDigest;
}

const isHtmlName = (name: string): boolean => /\.html?$/i.test(name);

/** The file name without its directory and last extension. */
export function titleFromFilename(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? name;
  const dot = last.lastIndexOf('.');
  return (dot >= 0 ? last.slice(0, dot) : last).trim();
}

function defaultParse(text: string): Document {
  return new DOMParser().parseFromString(text, 'text/html');
}

const VOCABULARY = '.vm-document, [data-vm-layer], [data-vm-iast-feature], [data-vm-icon], [data-vm-image]';

/** An archive's page as a document: HTML when it speaks the document vocabulary, blocks otherwise. */
export function convertPage(page: Document, defaultTitle: string, images: ImageMap): StructuredDocument {
  const document = page.querySelector(VOCABULARY) !== null ? normaliseHtmlPage(page, defaultTitle, images) : convertToBlocks(page, defaultTitle, images);
  const checked = validateDocument(document);
  if (!checked.valid) throw new Error(PERSONAL_IMPORT_MESSAGES.convertedInvalid + checked.errors.join(' '));
  return document;
}

const isPdfFile = (file: ImportFile): boolean => file.name.toLowerCase().endsWith('.pdf') || file.type === 'application/pdf';

function requireOwner(ownerId: string): string {
  if (ownerId.trim() === '') throw new Error(PERSONAL_IMPORT_MESSAGES.noOwner);
  return ownerId;
}

export async function importPdf(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV2> {
  requireOwner(ownerId);
  if (!isPdfFile(file)) throw new Error(PERSONAL_IMPORT_MESSAGES.notPdf);
  if (file.size > MAX_PDF_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.pdfTooLarge);
  // Read and hashed away from the page; a file the worker cannot read is refused like any non-PDF.
  const sha = await refusedWith((options.digest ?? defaultDigest)(file), () => PERSONAL_IMPORT_MESSAGES.notPdf);
  return {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId,
    id: `personal:${sha.slice(0, 32)}`,
    title: titleFromFilename(file.name) || 'Document PDF personnel',
    sourceFilename: file.name,
    sourceSha256: sha,
    importedAt: (options.now?.() ?? new Date()).toISOString(),
    format: 'pdf',
    // The file itself, not its bytes: a Blob is stored without a copy on the page.
    pdfData: file.slice(0, file.size, 'application/pdf'),
    assets: [],
  };
}

/** The member's message for a refusal of the archive reader; a damaged file is refused like any file that is not an archive. */
function refusalMessage(refusal: ZipRefusal): string {
  switch (refusal.reason) {
    case 'tooManyFiles':
      return PERSONAL_IMPORT_MESSAGES.tooManyFiles;
    case 'unsafeName':
      return PERSONAL_IMPORT_MESSAGES.unsafeEntry(refusal.entry);
    case 'suspiciousCompression':
      return PERSONAL_IMPORT_MESSAGES.suspiciousCompression(refusal.entry);
    case 'damaged':
      return PERSONAL_IMPORT_MESSAGES.notArchive;
  }
}

async function importArchiveAs(file: ImportFile, ownerId: string, idPrefix: string, options: ImportOptions): Promise<PersonalTextRecordV2> {
  if (!file.name.toLowerCase().endsWith('.zip')) throw new Error(PERSONAL_IMPORT_MESSAGES.notArchive);
  if (file.size > MAX_ARCHIVE_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.archiveTooLarge);
  const archive = await refusedWith((options.archiveReader ?? defaultArchiveReader)(file, { maxFiles: MAX_ARCHIVE_FILES }), refusalMessage);
  try {
    return await convertArchive(archive, file, ownerId, idPrefix, options);
  } finally {
    archive.close();
  }
}

async function convertArchive(archive: OpenedArchive, file: ImportFile, ownerId: string, idPrefix: string, options: ImportOptions): Promise<PersonalTextRecordV2> {
  // The directory is read first: counting and choosing cost no decompression.
  const entries = archive.entries;
  const pages = entries.filter((entry) => isHtmlName(entry.name));
  if (pages.length !== 1) throw new Error(PERSONAL_IMPORT_MESSAGES.oneHtml);
  const page = pages[0] as ZipEntry;
  const pictures = entries.filter((entry) => hasExtensionOf(entry.name, 'archive-image'));
  // Declared sizes refuse an oversized archive before anything is inflated; the reader holds each entry to its declared size.
  const declared = [page, ...pictures].reduce((sum, entry) => sum + entry.size, 0);
  if (declared > MAX_UNPACKED_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.unpackedTooLarge);
  const bomb = [page, ...pictures].find(isSuspiciousRatio);
  if (bomb !== undefined) throw new Error(PERSONAL_IMPORT_MESSAGES.suspiciousCompression(bomb.name));
  const pageBytes = (await refusedWith(archive.read([page.name]), refusalMessage)).get(page.name) ?? new Uint8Array();
  // The images stay Blobs: their bytes are inflated, hashed and kept away from the page.
  const wanted = new Map(pictures.map((entry) => [entry.name, mimeTypeOf(entry.name, 'archive-image')]));
  const packed = await refusedWith(archive.pack([...wanted].map(([name, type]) => ({ name, type }))), refusalMessage);

  const assets: PackedImage[] = [];
  const images: ImageMap = { byPath: new Map(), byKey: new Map() };
  for (const picture of pictures) {
    const entry = packed.get(picture.name);
    if (entry === undefined) throw new Error(PERSONAL_IMPORT_MESSAGES.notArchive);
    const id = `personal-image:${entry.sha256}`;
    if (!assets.some((asset) => asset.id === id)) assets.push({ id, mimeType: mimeTypeOf(picture.name, 'archive-image'), byteSize: entry.data.size, data: entry.data });
    images.byKey.set(fileKey(picture.name), id);
    images.byPath.set(normalisedPath(picture.name), id);
  }
  const parsed = (options.parseHtml ?? defaultParse)(decodePage(pageBytes));
  const document = convertPage(parsed, titleFromFilename(file.name), images);
  const format: PersonalFormat = document.schema === HTML_DOCUMENT_SCHEMA ? 'html' : 'structured';
  return {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId,
    id: `${idPrefix}${archive.sha256.slice(0, 32)}`,
    title: document.title,
    sourceFilename: file.name,
    sourceSha256: archive.sha256,
    importedAt: (options.now?.() ?? new Date()).toISOString(),
    format,
    document,
    assets,
  };
}

export async function importArchive(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV2> {
  return importArchiveAs(file, requireOwner(ownerId), 'personal:', options);
}

/** The editorial tools' import: same conversion, kept apart from every account. */
export async function importEditorialArchive(file: ImportFile, options: ImportOptions = {}): Promise<PersonalTextRecordV2> {
  return importArchiveAs(file, EDITORIAL_OWNER, 'editorial-package:', options);
}

/** A PDF by name or type is kept as a PDF; anything else must be an archive. */
export async function importPersonalFile(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV2> {
  requireOwner(ownerId);
  return isPdfFile(file) ? importPdf(file, ownerId, options) : importArchive(file, ownerId, options);
}
