// The official part of the working catalogue, built live from the backend's rows. The backend and
// the digest are injected so that the whole build runs under Node against fakes. The build is all or
// nothing: the first failing row fails it with its message and no partial catalogue escapes.

import {
  distinctTexts,
  isDownloadAllowed,
  offlineResourceList,
  readCompositionOptionGroups,
  readExternalUrl,
  readLibraryCategories,
  readLibraryUsage,
  readUpdateImportance,
  versionLabel,
  type CompositionEntry,
  type ContentCategory,
  type OfflineResource,
  type ResourceEntry,
  type WorkingContentEntry,
} from './catalogue';
import { documentText, isNewerDocument, validateDocument, type StructuredDocument } from './documents';

export const CONTENT_RESOURCES_BUCKET = 'vorameline-content-resources';
/** Signed URLs of the live catalogue stay valid for a reading session of 8 hours. */
export const SIGNED_URL_SECONDS = 28_800;
/** The storage service signs at most this many paths per call. */
export const SIGNING_BATCH_SIZE = 100;

export const BUILD_MESSAGES = {
  incomplete: (title: string) => `La ressource « ${title} » est incomplète.`,
  notSigned: (title: string) => `Impossible de préparer la ressource « ${title} » pour la lecture.`,
  unavailable: (status: number) => `Ressource serveur indisponible (${status}).`,
  size: 'La taille de la ressource serveur ne correspond pas à la version publiée.',
  digest: 'L’empreinte de la ressource serveur est invalide.',
  notJson: 'Le document serveur n’est pas un JSON lisible.',
  invalid: (errors: readonly string[]) => `Document serveur invalide : ${errors.join(' ')}`,
} as const;

/** One row per resource of each published content; every column is read defensively. */
export type CatalogueRow = Record<string, unknown>;
/** One row per item of each active official practice. */
export type PracticeRow = Record<string, unknown>;

export interface SignedUrlAnswer {
  path?: string | null;
  /** Absolute URL, ready to fetch; null when the path could not be signed. */
  signedUrl?: string | null;
  error?: string | null;
}

export interface FetchedBytes {
  status: number;
  bytes: Uint8Array;
}

/**
 * What the build needs from the backend client. Each procedure rejects with an `Error` carrying the
 * backend's message; `signUrls` rejects the same way when a whole batch is refused.
 */
export interface CatalogueBackend {
  /** The signed-in account, or null when nobody is signed in. */
  signedInAccountId(): string | null;
  activeCatalogueRows(): Promise<unknown>;
  activeOfficialPractices(): Promise<unknown>;
  contentCategories(): Promise<unknown>;
  signUrls(bucket: string, paths: readonly string[], expiresIn: number): Promise<SignedUrlAnswer[]>;
  fetchBytes(url: string): Promise<FetchedBytes>;
}

/** Lower-case hexadecimal SHA-256 of some bytes. */
export type Sha256 = (bytes: Uint8Array) => Promise<string>;

export const webCryptoSha256: Sha256 = async (bytes) => {
  const digest = new Uint8Array(await globalThis.crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  let hex = '';
  for (const byte of digest) hex += byte.toString(16).padStart(2, '0');
  return hex;
};

export interface OfficialPart {
  contents: WorkingContentEntry[];
  compositions: CompositionEntry[];
  /** Keyed by `documentSourceId` (`server:<content id>`). */
  documents: Map<string, StructuredDocument>;
}

/** A refused build; `message` is ready to show in the library's failure panel. */
export class CatalogueBuildError extends Error {
  override readonly name = 'CatalogueBuildError';
}

export function emptyOfficialPart(): OfficialPart {
  return { contents: [], compositions: [], documents: new Map() };
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const rowsOf = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter((row): row is Record<string, unknown> => typeof row === 'object' && row !== null) : [];

/** The backend's counts may travel as texts (big integers); anything unreadable counts as 0. */
function readCount(value: unknown): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) ? number : 0;
}

function failure(error: unknown): CatalogueBuildError {
  if (error instanceof CatalogueBuildError) return error;
  if (error instanceof Error) return new CatalogueBuildError(error.message, { cause: error });
  return new CatalogueBuildError(typeof error === 'string' ? error : String(error));
}

/** Loaded documents are never edited, so a reused one keeps the text computed at its first build. */
const textOfDocument = new WeakMap<StructuredDocument, string>();
function searchTextOf(document: StructuredDocument): string {
  let cached = textOfDocument.get(document);
  if (cached === undefined) {
    cached = documentText(document);
    textOfDocument.set(document, cached);
  }
  return cached;
}

/** Strict UTF-8: bytes that are not UTF-8 are no more a readable JSON text than broken JSON is. */
const utf8 = new TextDecoder('utf-8', { fatal: true });

interface RowOutcome {
  row: CatalogueRow;
  accessUrl?: string;
  document?: StructuredDocument;
  requiresNewerClient?: boolean;
}

export interface BuildOptions {
  sha256?: Sha256;
}

/**
 * Builds the official part from the backend. Without a backend or a signed-in member, the previous
 * part stands. Structured texts whose SHA-256 matches the previous build are taken from it, neither
 * signed nor fetched again.
 */
export async function buildOfficialPart(
  backend: CatalogueBackend | null,
  previous: OfficialPart | null,
  options: BuildOptions = {},
): Promise<OfficialPart> {
  if (backend === null || backend.signedInAccountId() === null) return previous ?? emptyOfficialPart();
  const sha256 = options.sha256 ?? webCryptoSha256;
  try {
    const [rowAnswer, practiceAnswer] = await Promise.all([
      backend.activeCatalogueRows(),
      backend.activeOfficialPractices(),
    ]);
    const rows = rowsOf(rowAnswer);

    const reused = reusableDocuments(rows, previous);
    const signed = await signPaths(backend, rows, reused);
    const outcomes = await Promise.all(rows.map((row) => prepareRow(row, reused, signed, backend, sha256)));
    const { contents, documents } = assembleContents(outcomes);
    return { contents, compositions: assemblePractices(rowsOf(practiceAnswer)), documents };
  } catch (error) {
    throw failure(error);
  }
}

const isStoredStructuredText = (row: CatalogueRow): boolean =>
  row.resource_kind === 'structured_text' && row.location_type === 'storage' && filled(row.storage_path) && filled(row.sha256);

function reusableDocuments(rows: readonly CatalogueRow[], previous: OfficialPart | null): Map<CatalogueRow, StructuredDocument> {
  const reused = new Map<CatalogueRow, StructuredDocument>();
  if (previous === null) return reused;
  const previousContents = new Map(previous.contents.map((content) => [content.id, content]));
  for (const row of rows) {
    if (!isStoredStructuredText(row)) continue;
    const content = previousContents.get(text(row.content_id));
    if (content === undefined || content.sourceArchiveSha256 !== row.sha256 || content.documentSourceId === undefined) continue;
    const document = previous.documents.get(content.documentSourceId);
    if (document !== undefined) reused.set(row, document);
  }
  return reused;
}

async function signPaths(
  backend: CatalogueBackend,
  rows: readonly CatalogueRow[],
  reused: ReadonlyMap<CatalogueRow, StructuredDocument>,
): Promise<Map<string, string>> {
  const paths = rows
    .filter((row) => row.location_type === 'storage' && filled(row.storage_path) && !reused.has(row))
    .map((row) => row.storage_path as string);
  return signInBatches(backend, paths, SIGNED_URL_SECONDS);
}

/** Signs distinct storage paths of the content bucket, 100 to a request; path → URL for those signed. */
export async function signInBatches(
  backend: Pick<CatalogueBackend, 'signUrls'>,
  wanted: readonly string[],
  expiresIn: number,
): Promise<Map<string, string>> {
  const paths = [...new Set(wanted)];
  const batches: string[][] = [];
  for (let start = 0; start < paths.length; start += SIGNING_BATCH_SIZE) {
    batches.push(paths.slice(start, start + SIGNING_BATCH_SIZE));
  }
  const answers = await Promise.all(batches.map((batch) => backend.signUrls(CONTENT_RESOURCES_BUCKET, batch, expiresIn)));
  const signed = new Map<string, string>();
  batches.forEach((batch, batchIndex) => {
    (answers[batchIndex] ?? []).forEach((answer, position) => {
      const path = typeof answer.path === 'string' && batch.includes(answer.path) ? answer.path : batch[position];
      if (path !== undefined && filled(answer.signedUrl) && !filled(answer.error)) signed.set(path, answer.signedUrl);
    });
  });
  return signed;
}

async function prepareRow(
  row: CatalogueRow,
  reused: ReadonlyMap<CatalogueRow, StructuredDocument>,
  signed: ReadonlyMap<string, string>,
  backend: CatalogueBackend,
  sha256: Sha256,
): Promise<RowOutcome> {
  if (row.location_type === 'external') return { row };
  const title = text(row.resource_title);
  if (!filled(row.storage_path) || !filled(row.sha256)) throw new CatalogueBuildError(BUILD_MESSAGES.incomplete(title));
  const previousDocument = reused.get(row);
  if (previousDocument !== undefined) return { row, document: previousDocument };
  const accessUrl = signed.get(row.storage_path);
  if (accessUrl === undefined) throw new CatalogueBuildError(BUILD_MESSAGES.notSigned(title));
  if (row.resource_kind !== 'structured_text') return { row, accessUrl };

  const { status, bytes } = await backend.fetchBytes(accessUrl);
  if (status < 200 || status > 299) throw new CatalogueBuildError(BUILD_MESSAGES.unavailable(status));
  if (bytes.byteLength !== readCount(row.byte_size)) throw new CatalogueBuildError(BUILD_MESSAGES.size);
  if ((await sha256(bytes)) !== row.sha256) throw new CatalogueBuildError(BUILD_MESSAGES.digest);
  let value: unknown;
  try {
    value = JSON.parse(utf8.decode(bytes));
  } catch {
    throw new CatalogueBuildError(BUILD_MESSAGES.notJson);
  }
  const validation = validateDocument(value);
  if (validation.valid) return { row, accessUrl, document: value as StructuredDocument };
  if (isNewerDocument(value)) return { row, accessUrl, requiresNewerClient: true };
  throw new CatalogueBuildError(BUILD_MESSAGES.invalid(validation.errors));
}

function resourceEntry({ row, accessUrl }: RowOutcome): ResourceEntry {
  const resource: ResourceEntry = {
    id: text(row.resource_id),
    key: text(row.resource_key),
    kind: text(row.resource_kind),
    role: filled(row.resource_role) ? row.resource_role : 'attachment',
    title: text(row.resource_title),
    isPrimary: row.is_primary === true,
    downloadAllowed: isDownloadAllowed(row.download_allowed, row.offline_policy),
    byteSize: readCount(row.byte_size),
  };
  if (filled(row.mime_type)) resource.mimeType = row.mime_type;
  if (filled(row.sha256)) resource.sha256 = row.sha256;
  if (accessUrl !== undefined) resource.accessUrl = accessUrl;
  const externalUrl = readExternalUrl(row.external_url);
  if (externalUrl !== undefined) resource.externalUrl = externalUrl;
  return resource;
}

function groupBy<T, K>(items: readonly T[], key: (item: T) => K): Map<K, T[]> {
  const groups = new Map<K, T[]>();
  for (const item of items) {
    const group = groups.get(key(item));
    if (group) group.push(item);
    else groups.set(key(item), [item]);
  }
  return groups;
}

function assembleContents(outcomes: readonly RowOutcome[]): Pick<OfficialPart, 'contents' | 'documents'> {
  const contents: WorkingContentEntry[] = [];
  const documents = new Map<string, StructuredDocument>();
  for (const [id, group] of groupBy(outcomes, (outcome) => text(outcome.row.content_id))) {
    const first = (group[0] as RowOutcome).row;
    const documentRow = group.find((outcome) => outcome.document !== undefined);
    const document = documentRow?.document;
    const title = text(first.title);
    const description = text(first.description);
    const categoryLabel = text(first.category_label);
    const categories = readLibraryCategories(first.library_categories);
    const tags = distinctTexts(first.library_tags);
    const deities = distinctTexts(first.library_deities);
    const firstSha = group.find((outcome) => filled(outcome.row.sha256))?.row.sha256;
    const content: WorkingContentEntry = {
      id,
      title,
      description,
      kind: text(first.kind),
      categoryLabel,
      searchAliases: [
        title,
        categoryLabel,
        ...categories.map((category) => category.label),
        ...tags,
        ...deities,
        document !== undefined ? text(document.title) : '',
      ],
      searchableText: document !== undefined ? searchTextOf(document) : `${title} ${description}`,
      activeVersion: readCount(first.version_number),
      publishedVersion: versionLabel(first.version_label, first.version_number),
      updatedAt: text(first.published_at),
      documentPath: '',
      sourceArchiveSha256: documentRow !== undefined ? text(documentRow.row.sha256) : text(firstSha),
      updateImportance: readUpdateImportance(first.update_importance),
      updateNote: text(first.update_note),
      origin: 'server',
      resources: group.map(resourceEntry),
    };
    const usage = readLibraryUsage(first.library_usage);
    if (usage !== undefined) content.libraryUsage = usage;
    if (categories.length > 0) content.libraryCategories = categories;
    if (tags.length > 0) content.libraryTags = tags;
    if (deities.length > 0) content.libraryDeities = deities;
    if (document !== undefined) {
      content.documentSourceId = `server:${id}`;
      documents.set(content.documentSourceId, document);
    }
    if (group.some((outcome) => outcome.requiresNewerClient === true)) content.requiresNewerClient = true;
    contents.push(content);
  }
  return { contents, documents };
}

function assemblePractices(rows: readonly PracticeRow[]): CompositionEntry[] {
  return [...groupBy(rows, (row) => text(row.practice_id))].map(([id, group]) => {
    const first = group[0] as PracticeRow;
    const items = [...group]
      .sort((a, b) => readCount(a.position) - readCount(b.position))
      .map((row) => ({ contentId: text(row.content_id) }));
    return {
      id,
      title: text(first.title),
      description: text(first.description),
      version: versionLabel(first.version_label, first.version_number),
      updateNote: text(first.update_note),
      items,
      optionGroups: readCompositionOptionGroups(first.option_groups),
    };
  });
}

/** The content categories: `enabled` unless the row says false, `sortOrder` 100 when absent. */
export async function loadCategories(backend: CatalogueBackend): Promise<ContentCategory[]> {
  return readCategories(await backend.contentCategories());
}

export function readCategories(value: unknown): ContentCategory[] {
  return rowsOf(value)
    .filter((row) => filled(row.id))
    .map((row) => {
      const order = row.sort_order ?? row.sortOrder;
      return {
        id: (row.id as string).trim(),
        label: text(row.label),
        description: text(row.description),
        enabled: row.enabled !== false,
        sortOrder: typeof order === 'number' && Number.isInteger(order) ? order : 100,
      };
    });
}

export const OFFLINE_LIST_MESSAGES = {
  notConfigured: 'Le catalogue serveur n’est pas configuré.',
  otherAccount: 'La session ne correspond pas au compte demandé.',
} as const;

/**
 * Every resource of the published contents, as the offline scheduler plans downloads for an account.
 * The rows say all it needs, so no text is signed or fetched for it.
 */
export async function listOfflineResources(backend: CatalogueBackend | null, accountId: string): Promise<OfflineResource[]> {
  if (backend === null) throw new CatalogueBuildError(OFFLINE_LIST_MESSAGES.notConfigured);
  if (backend.signedInAccountId() !== accountId) throw new CatalogueBuildError(OFFLINE_LIST_MESSAGES.otherAccount);
  let answer: unknown;
  try {
    answer = await backend.activeCatalogueRows();
  } catch (error) {
    throw failure(error);
  }
  const contents = [...groupBy(rowsOf(answer), (row) => text(row.content_id))].map(([, group]) => {
    const first = group[0] as CatalogueRow;
    return {
      publishedVersion: versionLabel(first.version_label, first.version_number),
      resources: group.map((row) => resourceEntry({ row })),
    };
  });
  return offlineResourceList(contents);
}
