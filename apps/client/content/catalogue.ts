// The catalogue "vorameline.catalogue" v1: the list of everything a member can open. The same format
// serves the file shipped with the program and the working catalogue the shell rebuilds in memory;
// fields present in only one of the two are optional here and say which form carries them.

import { documentText, type StructuredDocument } from './documents';
import { validateOptionGroups, type OptionGroup } from './option-groups';
import { normaliseSearchText } from './search';
import { isRecord } from './json-values';

export const CATALOGUE_SCHEMA = 'vorameline.catalogue';
export const CATALOGUE_VERSION = 1;
export const READER_VERSION = '0.11';
export const CATALOGUE_ROOT = `catalogue/v${READER_VERSION}`;

export type OfflinePolicy = 'automatic' | 'optional' | 'online_only';
export const OFFLINE_POLICIES: readonly OfflinePolicy[] = ['automatic', 'optional', 'online_only'];
export type UpdateImportance = 'new' | 'critical' | 'content' | 'minor';
export const UPDATE_IMPORTANCES: readonly UpdateImportance[] = ['new', 'critical', 'content', 'minor'];
export type LibraryUsage = 'standalone' | 'component' | 'both';
export const LIBRARY_USAGES: readonly LibraryUsage[] = ['standalone', 'component', 'both'];

/** A resource as the file lists it. */
export interface FileResourceEntry {
  id: string;
  kind: string;
  title: string;
  offlinePolicy: OfflinePolicy;
  byteSize: number;
}

/** A resource as the working catalogue holds it. */
export interface ResourceEntry {
  id: string;
  key: string;
  kind: string;
  role: string;
  title: string;
  isPrimary: boolean;
  downloadAllowed: boolean;
  byteSize: number;
  mimeType?: string;
  sha256?: string;
  accessUrl?: string;
  externalUrl?: string;
}

export interface LibraryCategory {
  id: string;
  label: string;
}

export type ContentOrigin = 'server' | 'personal';

export interface ContentEntry {
  id: string;
  title: string;
  description: string;
  kind: string;
  searchAliases: string[];
  searchableText: string;
  activeVersion: number;
  publishedVersion: string;
  updatedAt: string;
  documentPath: string;
  sourceArchiveSha256: string;
  updateNote: string;
  resources: (ResourceEntry | FileResourceEntry)[];
  /** File form. */
  fixesContentErrors?: boolean;
  /** Working form. */
  categoryLabel?: string;
  updateImportance?: UpdateImportance;
  origin?: ContentOrigin;
  libraryUsage?: LibraryUsage;
  libraryCategories?: LibraryCategory[];
  libraryTags?: string[];
  libraryDeities?: string[];
  documentSourceId?: string;
  requiresNewerClient?: boolean;
}

/** A content of the working catalogue, whose resources are all in the working form. */
export interface WorkingContentEntry extends ContentEntry {
  categoryLabel: string;
  updateImportance: UpdateImportance;
  origin: ContentOrigin;
  resources: ResourceEntry[];
}

export interface CompositionItem {
  contentId: string;
}

export interface CompositionEntry {
  id: string;
  title: string;
  description: string;
  version: string;
  updateNote: string;
  items: CompositionItem[];
  /** Working form. */
  optionGroups?: OptionGroup[];
}

export interface AssetEntry {
  id: string;
  kind: 'image';
  path: string;
  mimeType: 'image/jpeg' | 'image/png' | 'image/gif';
  sha256: string;
  byteSize: number;
}

export interface CatalogueCounts {
  contents: number;
  documents: number;
  sourceImageFiles: number;
  imageOccurrences: number;
  uniqueImageAssets: number;
  sections: number;
  compositions: number;
}

export interface CatalogueSource {
  readerVersion: string;
  libraryId: string;
  generatedAt: string;
}

export interface Catalogue {
  schema: typeof CATALOGUE_SCHEMA;
  version: typeof CATALOGUE_VERSION;
  /** File form. */
  source?: CatalogueSource;
  counts: CatalogueCounts;
  contents: ContentEntry[];
  compositions: CompositionEntry[];
  assets: AssetEntry[];
}

export interface ContentCategory {
  id: string;
  label: string;
  description: string;
  enabled: boolean;
  sortOrder: number;
}


export function emptyCatalogue(): Catalogue {
  return {
    schema: CATALOGUE_SCHEMA,
    version: CATALOGUE_VERSION,
    counts: {
      contents: 0,
      documents: 0,
      sourceImageFiles: 0,
      imageOccurrences: 0,
      uniqueImageAssets: 0,
      sections: 0,
      compositions: 0,
    },
    contents: [],
    compositions: [],
    assets: [],
  };
}

export function isOfflinePolicy(value: unknown): value is OfflinePolicy {
  return typeof value === 'string' && (OFFLINE_POLICIES as readonly string[]).includes(value);
}

/**
 * Whether a resource may be kept for offline use: an explicit boolean flag wins over the policy;
 * with a policy alone, everything but `online_only` may be downloaded. With neither (or an invalid
 * policy), the resource is downloadable, as the policy names the only exception.
 */
export function isDownloadAllowed(downloadAllowed: unknown, offlinePolicy: unknown): boolean {
  if (typeof downloadAllowed === 'boolean') return downloadAllowed;
  return offlinePolicy !== 'online_only';
}

/** The policy an editor's download flag is saved as. */
export function offlinePolicyForFlag(downloadAllowed: boolean): OfflinePolicy {
  return downloadAllowed ? 'optional' : 'online_only';
}

/** Reads a record's importance; anything unknown is `critical` when the record says it fixes errors, else `minor`. */
export function readUpdateImportance(value: unknown, fixesContentErrors = false): UpdateImportance {
  if (typeof value === 'string' && (UPDATE_IMPORTANCES as readonly string[]).includes(value)) {
    return value as UpdateImportance;
  }
  return fixesContentErrors === true ? 'critical' : 'minor';
}

/** A version label, or, when there is none, the version number as "N.0.0". */
export function versionLabel(label: unknown, versionNumber: unknown): string {
  if (typeof label === 'string' && label.trim() !== '') return label.trim();
  return `${typeof versionNumber === 'number' || typeof versionNumber === 'string' ? versionNumber : ''}.0.0`;
}

/**
 * Id of a category named by its label. One reading serves both the categories a content carries and
 * the library's facets, so that a label gives the same facet however it reached the content: it folds
 * as search does, so "Shiva", "Śiva" and "Siva" are one category, "siva".
 */
export function categorySlug(label: string): string {
  const slug = normaliseSearchText(label)
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug === '' ? 'category' : slug;
}

/** A content's categories from the backend: texts become `{slug, text}`, objects keep a non-blank id. */
export function readLibraryCategories(value: unknown): LibraryCategory[] {
  if (!Array.isArray(value)) return [];
  const categories: LibraryCategory[] = [];
  for (const element of value as unknown[]) {
    if (typeof element === 'string' && element.trim() !== '') {
      const label = element.trim();
      categories.push({ id: categorySlug(label), label });
    } else if (isRecord(element) && typeof element.label === 'string' && element.label.trim() !== '') {
      const label = element.label.trim();
      const id = typeof element.id === 'string' && element.id.trim() !== '' ? element.id.trim() : categorySlug(label);
      categories.push({ id, label });
    }
  }
  return categories;
}

/** The distinct trimmed non-empty texts of a list (tags, deities). */
export function distinctTexts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const texts = new Set<string>();
  for (const element of value as unknown[]) {
    if (typeof element === 'string' && element.trim() !== '') texts.add(element.trim());
  }
  return [...texts];
}

/** Reads a library usage; anything else is no usage. */
export function readLibraryUsage(value: unknown): LibraryUsage | undefined {
  return typeof value === 'string' && (LIBRARY_USAGES as readonly string[]).includes(value)
    ? (value as LibraryUsage)
    : undefined;
}

/** An external link is kept only over http or https: it becomes a link and a media source elsewhere. */
export function readExternalUrl(value: unknown): string | undefined {
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? value.trim() : undefined;
  } catch {
    return undefined;
  }
}

/** A practice's option groups: the declared list when it is valid, else none. */
export function readCompositionOptionGroups(value: unknown): OptionGroup[] {
  return Array.isArray(value) && validateOptionGroups(value).valid ? (value as OptionGroup[]) : [];
}

export interface CompositionReadability {
  missingItems: CompositionItem[];
  unsupportedItems: CompositionItem[];
  readable: boolean;
}

/** Whether a practice can be read: every item must name a content of the catalogue that has a structured text. */
export function compositionReadability(
  catalogue: Pick<Catalogue, 'contents'>,
  composition: Pick<CompositionEntry, 'items'>,
): CompositionReadability {
  const byId = new Map(catalogue.contents.map((content) => [content.id, content]));
  const missingItems: CompositionItem[] = [];
  const unsupportedItems: CompositionItem[] = [];
  for (const item of composition.items) {
    const content = byId.get(item.contentId);
    if (content === undefined) missingItems.push(item);
    else if (!content.resources.some((resource) => resource.kind === 'structured_text')) unsupportedItems.push(item);
  }
  return { missingItems, unsupportedItems, readable: missingItems.length === 0 && unsupportedItems.length === 0 };
}

export interface OfflineResource {
  resourceId: string;
  version: string;
  downloadAllowed: boolean;
  byteSize: number | null;
  sha256: string | null;
}

/** Every resource of the official contents, as the offline scheduler plans downloads. */
export function offlineResourceList(
  contents: readonly Pick<ContentEntry, 'publishedVersion' | 'resources'>[],
): OfflineResource[] {
  const list: OfflineResource[] = [];
  for (const content of contents) {
    for (const resource of content.resources) {
      const record = resource as Partial<ResourceEntry> & Partial<FileResourceEntry>;
      const byteSize = record.byteSize;
      list.push({
        resourceId: resource.id,
        version: content.publishedVersion,
        downloadAllowed: isDownloadAllowed(record.downloadAllowed, record.offlinePolicy),
        byteSize: typeof byteSize === 'number' && Number.isSafeInteger(byteSize) && byteSize >= 0 ? byteSize : null,
        sha256: typeof record.sha256 === 'string' && record.sha256 !== '' ? record.sha256 : null,
      });
    }
  }
  return list;
}

export type PersonalFormat = 'pdf' | 'html' | 'structured';

/** A text of the personal library, as the catalogue reads it. */
export interface PersonalTextRecord {
  id: string;
  title: string;
  format: PersonalFormat;
  sourceFilename: string;
  sourceSha256: string;
  importedAt: string;
  document?: StructuredDocument | null;
  /** The PDF (PDFs only). */
  pdfData?: Blob | null;
}

/** The file name without its directory and last extension. */
function baseName(filename: string): string {
  const last = filename.split(/[\\/]/).pop() ?? filename;
  const dot = last.lastIndexOf('.');
  return dot > 0 ? last.slice(0, dot) : last;
}

export function personalContentEntry(record: PersonalTextRecord): WorkingContentEntry {
  const isPdf = record.format === 'pdf';
  const resourceId = `${record.format}:${record.id}`;
  const serialised = isPdf ? '' : JSON.stringify(record.document ?? null);
  return {
    id: record.id,
    title: record.title,
    description: isPdf
      ? `PDF personnel conservé dans son format original (« ${record.sourceFilename} »)`
      : `Texte personnel importé depuis « ${record.sourceFilename} »`,
    kind: 'liturgical_text',
    categoryLabel: isPdf ? 'PDF' : 'Texte',
    searchAliases: [record.sourceFilename, baseName(record.sourceFilename)],
    searchableText: isPdf ? record.title : documentText(record.document),
    activeVersion: 1,
    publishedVersion: '1.0.0',
    updatedAt: record.importedAt,
    documentPath: `${isPdf ? 'personal-pdf' : 'personal'}://${record.id}`,
    sourceArchiveSha256: record.sourceSha256,
    updateImportance: 'new',
    updateNote: '',
    origin: 'personal',
    resources: [
      {
        id: resourceId,
        key: resourceId,
        kind: isPdf ? 'pdf' : 'structured_text',
        role: 'attachment',
        title: isPdf ? 'PDF personnel' : 'Texte personnel structuré',
        isPrimary: true,
        downloadAllowed: true,
        // The serialised length counts UTF-16 units, as the personal library stores the text.
        byteSize: isPdf ? (record.pdfData?.size ?? 0) : serialised.length,
      },
    ],
  };
}

/** The reader's documents of the personal texts, keyed by content id; a PDF has none. */
export function personalDocuments(personal: readonly PersonalTextRecord[]): Map<string, StructuredDocument> {
  const documents = new Map<string, StructuredDocument>();
  for (const record of personal) {
    if (record.format !== 'pdf' && record.document) documents.set(record.id, record.document);
  }
  return documents;
}

/** The working catalogue: personal contents first, in the personal library's order, then the official ones. */
export function workingCatalogue(
  personal: readonly PersonalTextRecord[],
  official: { contents: readonly ContentEntry[]; compositions: readonly CompositionEntry[] },
): Catalogue {
  const catalogue = emptyCatalogue();
  catalogue.contents = [...personal.map(personalContentEntry), ...official.contents];
  catalogue.compositions = [...official.compositions];
  catalogue.counts.contents = catalogue.contents.length;
  catalogue.counts.documents = catalogue.contents.length;
  catalogue.counts.compositions = catalogue.compositions.length;
  return catalogue;
}

/** An explicit usage wins; a personal content is standalone; an official one used by an official practice serves both ways. */
export function contentUsage(content: Pick<WorkingContentEntry, 'libraryUsage' | 'origin'>, usedByOfficialPractice: boolean): LibraryUsage {
  if (content.libraryUsage) return content.libraryUsage;
  if (content.origin === 'personal') return 'standalone';
  return usedByOfficialPractice ? 'both' : 'standalone';
}
