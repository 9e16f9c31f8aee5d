// The editorial functions of the backend and the draft files in its bucket: capabilities, the
// dashboard, saving a draft with its uploads and clean-up, discarding, publishing, archiving,
// purging, and reading stored files back with their checks. Every call first needs a signed-in
// member and passes the administration gate.

import { isHtmlDocument, validateDocument, BLOCK_DOCUMENT_MIME_TYPE, HTML_DOCUMENT_MIME_TYPE, STRUCTURED_TEXT_FORMAT_VERSION, type StructuredDocument } from '../../content/documents';
import { mimeTypeOf } from '../../content/file-types';
import { createSha256, sha256OfBlob } from '../../content/sha256-stream';
import { rpc, type BackendClient } from './client';
import {
  draftFileExtension,
  draftStoragePath,
  EDITORIAL_BUCKET,
  editorialFailureMessage,
  obsoleteDraftFiles,
  purgeCleanupWarning,
  readEditorialDashboard,
  readPublishedVersion,
  readSavedDraft,
  readStoragePaths,
  type EditorialDashboard,
  type EditorialDraft,
  type EditorialResource,
  type PublishedVersion,
} from './editorial-records';
import { assertSyncableFormat } from './formats';
import { readEditorialCapabilities, type EditorialCapabilities } from './profile';
import { NOT_CONFIGURED, type AdminCallDependencies } from './admin-calls';

export const EDITORIAL_MESSAGES = {
  signedOut: 'Connecte-toi avant d’utiliser l’administration serveur.',
  externalScheme: 'Le lien externe doit utiliser HTTP ou HTTPS.',
  invalidDocument: (errors: readonly string[]) => `Document invalide : ${errors.join(' ')}`,
  emptyFile: (name: string) => `Le fichier « ${name} » est vide.`,
  notDownloadable: (title: string) => `La ressource « ${title} » n’est pas un fichier téléchargeable.`,
  unavailable: (status: number) => `Ressource serveur indisponible (${status}).`,
  badSize: (title: string) => `La taille de « ${title} » est invalide.`,
  badSha: (title: string) => `L’empreinte de « ${title} » est invalide.`,
  structuredIncomplete: 'La ressource structurée est incomplète.',
  documentBadSize: 'La taille du document serveur est invalide.',
  documentBadSha: 'L’empreinte du document serveur est invalide.',
  documentNotJson: 'Le document serveur n’est pas un JSON lisible.',
  documentInvalid: (errors: readonly string[]) => `Document serveur invalide : ${errors.join(' ')}`,
} as const;
const M = EDITORIAL_MESSAGES;

export const DOWNLOAD_URL_SECONDS = 600;
export const DOCUMENT_URL_SECONDS = 60;

/** A file the page holds: the browser's `File`, read by slices and sent as it is. */
export interface UploadFile extends Blob {
  readonly name: string;
}

/** Where a saved resource's bytes come from. */
export type ResourceSource =
  | { type: 'external'; url: string }
  | { type: 'reference'; storagePath: string; mimeType: string | null; sha256: string | null; byteSize: number }
  | { type: 'document'; document: unknown }
  | { type: 'file'; file: UploadFile };

export interface ResourceToSave {
  key: string;
  resourceId: string | null;
  kind: string;
  role: string;
  title: string;
  isPrimary: boolean;
  downloadAllowed: boolean;
  source: ResourceSource;
}

export interface DraftToSave {
  draftId: string;
  /** Null for a new draft. */
  expectedRevision: number | null;
  contentId: string | null;
  title: string;
  description: string;
  kind: string;
  sourceContentId: string;
  downloadAllowed: boolean;
  updateNote: string;
  updateImportance: string;
  resources: ResourceToSave[];
  /** The resources the draft had before this save (none for a new draft). */
  previousResources: readonly Pick<EditorialResource, 'storagePath'>[];
}

/** Bytes sent so far out of all the bytes this save uploads. */
export interface SaveProgress {
  sent: number;
  total: number;
}

export interface EditorialStorage {
  /** Never overwrites; `onProgress` receives the bytes sent so far. */
  upload(path: string, body: Blob, contentType: string, onProgress: (sent: number) => void): Promise<void>;
  remove(paths: readonly string[]): Promise<void>;
  signedUrl(path: string, expiresIn: number): Promise<string>;
}

export interface EditorialServiceDependencies extends AdminCallDependencies {
  /** The bucket's files; absent, the backend client's own storage (uploads without progress). */
  storage?: (backend: BackendClient) => EditorialStorage;
  fetch?: typeof fetch;
  randomUuid?: () => string;
}

/** The backend client's storage over the editorial bucket; uploads kept in caches for `cacheSeconds`. */
export function clientStorage(backend: BackendClient, cacheSeconds = 0): EditorialStorage {
  const bucket = () => backend.storage.from(EDITORIAL_BUCKET);
  return {
    async upload(path, body, contentType, onProgress) {
      const { error } = await bucket().upload(path, body, { upsert: false, cacheControl: String(cacheSeconds), contentType });
      if (error) throw new Error(error.message);
      onProgress(body.size);
    },
    async remove(paths) {
      if (paths.length === 0) return;
      const { error } = await bucket().remove([...paths]);
      if (error) throw new Error(error.message);
    },
    async signedUrl(path, expiresIn) {
      const { data, error } = await bucket().createSignedUrl(path, expiresIn);
      if (error || !data?.signedUrl) throw new Error(error?.message ?? M.unavailable(0));
      return data.signedUrl;
    },
  };
}

const isWebAddress = (url: string): boolean => {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
};

/** A resource ready to upload or to send: what the save function receives, and the bytes to store. */
interface Prepared {
  record: Record<string, unknown>;
  upload: { body: Blob; contentType: string; extension: string } | null;
}

function baseRecord(resource: ResourceToSave): Record<string, unknown> {
  return {
    key: resource.key,
    resourceId: resource.resourceId,
    kind: resource.kind,
    formatVersion: resource.kind === 'structured_text' ? STRUCTURED_TEXT_FORMAT_VERSION : null,
    role: resource.role,
    title: resource.title,
    isPrimary: resource.isPrimary,
    downloadAllowed: resource.downloadAllowed,
    locationType: 'storage',
    storagePath: null,
    mimeType: null,
    byteSize: 0,
    sha256: null,
    externalUrl: null,
  };
}

async function prepare(resource: ResourceToSave): Promise<Prepared> {
  const record = baseRecord(resource);
  const { source } = resource;
  switch (source.type) {
    case 'external':
      if (!isWebAddress(source.url)) throw new Error(M.externalScheme);
      return { record: { ...record, locationType: 'external', externalUrl: source.url }, upload: null };
    case 'reference':
      return {
        record: { ...record, storagePath: source.storagePath, mimeType: source.mimeType, sha256: source.sha256, byteSize: source.byteSize },
        upload: null,
      };
    case 'document': {
      const checked = validateDocument(source.document);
      if (!checked.valid) throw new Error(M.invalidDocument(checked.errors));
      const bytes = new TextEncoder().encode(JSON.stringify(source.document));
      const hash = createSha256();
      hash.update(bytes);
      const mimeType = isHtmlDocument(source.document) ? HTML_DOCUMENT_MIME_TYPE : BLOCK_DOCUMENT_MIME_TYPE;
      return {
        record: { ...record, mimeType, sha256: hash.digestHex(), byteSize: bytes.byteLength },
        upload: { body: new Blob([bytes], { type: mimeType }), contentType: mimeType, extension: draftFileExtension({ document: true }) },
      };
    }
    case 'file': {
      const { file } = source;
      if (file.size === 0) throw new Error(M.emptyFile(file.name));
      const mimeType = file.type || mimeTypeOf(file.name, 'package-file');
      return {
        record: { ...record, mimeType, byteSize: file.size },
        upload: { body: file, contentType: mimeType, extension: draftFileExtension({ name: file.name, mimeType }) },
      };
    }
  }
}

/** The backend and the signed-in member's id, once the administration gate is passed. */
export async function openEditorialBackend(deps: AdminCallDependencies): Promise<{ backend: BackendClient; userId: string }> {
  const backend = deps.client();
  if (!backend) throw new Error(NOT_CONFIGURED);
  const userId = (await backend.auth.getSession()).data.session?.user.id;
  if (!userId) throw new Error(M.signedOut);
  await deps.requireAdmin();
  return { backend, userId };
}

/** Calls an editorial function; its refusal reaches the page in the member's words. */
export async function editorialCall(backend: BackendClient, name: string, params: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return await rpc(backend, name, params);
  } catch (error) {
    throw new Error(editorialFailureMessage(error instanceof Error ? error.message : String(error)), { cause: error });
  }
}

export interface EditorialService {
  capabilities(): Promise<EditorialCapabilities>;
  dashboard(): Promise<EditorialDashboard>;
  /** Uploads the new files, saves, then removes the files nothing uses any more; answers the saved draft. */
  saveDraft(draft: DraftToSave, onProgress?: (progress: SaveProgress) => void): Promise<EditorialDraft>;
  discardDraft(draftId: string, expectedRevision: number): Promise<void>;
  publish(draftId: string, expectedRevision: number, iconCodes: readonly string[], imageCodes: readonly string[]): Promise<PublishedVersion>;
  archive(contentId: string, expectedActiveVersion: number): Promise<void>;
  /** Answers the storage warning when some files could not be removed, else ''. */
  purge(contentId: string, expectedActiveVersion: number): Promise<string>;
  /** The bytes of a stored resource, checked against its size and SHA-256. */
  downloadResource(resource: EditorialResource): Promise<Uint8Array>;
  /** The structured text a draft or publication stores, checked and validated. */
  loadStructuredText(resource: EditorialResource): Promise<StructuredDocument>;
  /** A short-lived address of a stored file, for showing it. */
  resourceUrl(resource: EditorialResource): Promise<string>;
}

export function createEditorialService(deps: EditorialServiceDependencies): EditorialService {
  const uuid = deps.randomUuid ?? (() => crypto.randomUUID());
  const doFetch = (url: string) => (deps.fetch ?? globalThis.fetch)(url);

  async function open(): Promise<{ backend: BackendClient; userId: string; storage: EditorialStorage }> {
    const { backend, userId } = await openEditorialBackend(deps);
    return { backend, userId, storage: (deps.storage ?? clientStorage)(backend) };
  }

  async function saveDraft(draft: DraftToSave, onProgress?: (progress: SaveProgress) => void): Promise<EditorialDraft> {
    const { backend, userId, storage } = await open();
    assertSyncableFormat('officialDocument', STRUCTURED_TEXT_FORMAT_VERSION);
    const prepared: Prepared[] = [];
    for (const resource of draft.resources) prepared.push(await prepare(resource));
    const total = prepared.reduce((sum, item) => sum + (item.upload?.body.size ?? 0), 0);
    const uploaded: string[] = [];
    let sentBefore = 0;
    try {
      for (const item of prepared) {
        if (!item.upload) continue;
        const { body, contentType, extension } = item.upload;
        // Digested by slices before sending: a large medium never sits whole in the page's memory.
        if (item.record.sha256 === null) item.record.sha256 = await sha256OfBlob(body);
        const path = draftStoragePath(userId, draft.draftId, String(item.record.key), uuid(), extension);
        const base = sentBefore;
        await storage.upload(path, body, contentType, (sent) => onProgress?.({ sent: base + sent, total }));
        uploaded.push(path);
        item.record.storagePath = path;
        sentBefore += body.size;
      }
      const answer = await editorialCall(backend, 'save_editorial_draft_binary_v2', {
        p_draft_id: draft.draftId,
        p_expected_revision: draft.expectedRevision,
        p_content_id: draft.contentId,
        p_title: draft.title,
        p_description: draft.description,
        p_kind: draft.kind,
        p_source_content_id: draft.sourceContentId,
        p_download_allowed: draft.downloadAllowed,
        p_update_note: draft.updateNote,
        p_update_importance: draft.updateImportance,
        p_resources: prepared.map((item) => item.record),
        p_format_version: STRUCTURED_TEXT_FORMAT_VERSION,
      });
      const saved = readSavedDraft(answer);
      const obsolete = obsoleteDraftFiles(userId, draft.previousResources, saved.draft.resources, saved.removableStoragePaths);
      // The draft is saved: a file left behind costs space, not correctness.
      await storage.remove(obsolete).catch(() => undefined);
      return saved.draft;
    } catch (failure) {
      await storage.remove(uploaded).catch(() => undefined);
      throw failure;
    }
  }

  async function fetchChecked(path: string, expiresIn: number, sizeMessage: string, shaMessage: string, expected: { byteSize: number; sha256: string }, storage: EditorialStorage) {
    const url = await storage.signedUrl(path, expiresIn);
    const response = await doFetch(url);
    if (!response.ok) throw new Error(M.unavailable(response.status));
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.byteLength !== expected.byteSize) throw new Error(sizeMessage);
    const hash = createSha256();
    hash.update(bytes);
    if (hash.digestHex() !== expected.sha256.toLowerCase()) throw new Error(shaMessage);
    return bytes;
  }

  return {
    capabilities: async () => {
      const { backend } = await open();
      return readEditorialCapabilities(await editorialCall(backend, 'get_my_editorial_capabilities'));
    },
    dashboard: async () => {
      const { backend } = await open();
      return readEditorialDashboard(await editorialCall(backend, 'get_editorial_dashboard'));
    },
    saveDraft,
    discardDraft: async (draftId, expectedRevision) => {
      const { backend, storage } = await open();
      const paths = readStoragePaths(await editorialCall(backend, 'discard_editorial_draft', { p_draft_id: draftId, p_expected_revision: expectedRevision }));
      await storage.remove(paths);
    },
    publish: async (draftId, expectedRevision, iconCodes, imageCodes) => {
      const { backend } = await open();
      return readPublishedVersion(
        await editorialCall(backend, 'publish_editorial_draft_with_shared_assets', {
          p_draft_id: draftId,
          p_expected_revision: expectedRevision,
          p_shared_icon_codes: [...new Set(iconCodes)],
          p_shared_image_codes: [...new Set(imageCodes)],
        }),
      );
    },
    archive: async (contentId, expectedActiveVersion) => {
      const { backend } = await open();
      await editorialCall(backend, 'archive_editorial_content', { p_content_id: contentId, p_expected_active_version: expectedActiveVersion });
    },
    purge: async (contentId, expectedActiveVersion) => {
      const { backend, storage } = await open();
      const paths = readStoragePaths(await editorialCall(backend, 'purge_archived_editorial_content', { p_content_id: contentId, p_expected_active_version: expectedActiveVersion }));
      try {
        await storage.remove(paths);
        return '';
      } catch (failure) {
        return purgeCleanupWarning(paths.length, failure instanceof Error ? failure.message : String(failure));
      }
    },
    downloadResource: async (resource) => {
      const { storage } = await open();
      const { storagePath, sha256, byteSize } = resource;
      if (resource.locationType !== 'storage' || !storagePath || !sha256 || !(byteSize > 0)) throw new Error(M.notDownloadable(resource.title));
      return fetchChecked(storagePath, DOWNLOAD_URL_SECONDS, M.badSize(resource.title), M.badSha(resource.title), { byteSize, sha256 }, storage);
    },
    loadStructuredText: async (resource) => {
      const { storage } = await open();
      const { storagePath, sha256, byteSize } = resource;
      if (!storagePath || !sha256 || !(byteSize > 0)) throw new Error(M.structuredIncomplete);
      const bytes = await fetchChecked(storagePath, DOCUMENT_URL_SECONDS, M.documentBadSize, M.documentBadSha, { byteSize, sha256 }, storage);
      let document: unknown;
      try {
        document = JSON.parse(new TextDecoder().decode(bytes));
      } catch {
        throw new Error(M.documentNotJson);
      }
      const checked = validateDocument(document);
      if (!checked.valid) throw new Error(M.documentInvalid(checked.errors));
      return document as StructuredDocument;
    },
    resourceUrl: async (resource) => {
      const { storage } = await open();
      if (!resource.storagePath) throw new Error(M.notDownloadable(resource.title));
      return storage.signedUrl(resource.storagePath, DOWNLOAD_URL_SECONDS);
    },
  };
}
