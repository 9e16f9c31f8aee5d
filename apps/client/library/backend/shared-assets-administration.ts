// The backend functions of the shared icon and image libraries and their files in the content
// bucket: the dashboards with their usage, saving with the upload of a new file and its clean-up,
// archiving, purging, and reading a stored file back. Every call first needs a signed-in member and
// passes the administration gate, as the editorial functions do.

import { isRecord, recordsOf, textOr } from '../../content/json-values';
import { ASSET_TEXTS, RULE_MESSAGES, type AssetKind, type IconFieldsToSave, type ImageFieldsToSave, type UsageContent, type UsageRow } from '../../content/shared-asset-rules';
import { readAssetList, readSharedIcon, readSharedImage, SHARED_ASSET_URL_SECONDS, withAccessUrls, type SharedAssetFile, type SharedIcon, type SharedImage } from '../../content/shared-assets';
import { sha256OfBlob } from '../../content/sha256-stream';
import { NOT_CONFIGURED } from './admin-calls';
import { urlSigner } from './catalogue-backend';
import { rpc, type BackendClient } from './client';
import { clientStorage, EDITORIAL_MESSAGES, type EditorialStorage } from './editorial';
import { EDITORIAL_BUCKET, editorialFailureMessage } from './editorial-records';
import { readEditorialCapabilities, type EditorialCapabilities } from './profile';

/** Shared files never change under their path: caches may keep them for a year. */
export const SHARED_ASSET_CACHE_SECONDS = 31_536_000;

export const READ_BACK_FAILED: Record<AssetKind, string> = {
  icon: 'L’icône enregistrée n’a pas pu être relue.',
  image: 'L’image enregistrée n’a pas pu être relue.',
};

// ---------------------------------------------------------------------------------------------
// Records.

const USAGE_STATUSES = new Set(['published', 'archived', 'draft']);
const count = (value: unknown): number => (typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0);

function readUsageContent(raw: Record<string, unknown>): UsageContent {
  const status = textOr(raw.status);
  return {
    contentId: textOr(raw.contentId),
    contentVersionId: textOr(raw.contentVersionId),
    title: textOr(raw.title),
    versionLabel: textOr(raw.versionLabel),
    status: USAGE_STATUSES.has(status) ? (status as UsageContent['status']) : 'draft',
    updatedAt: textOr(raw.updatedAt),
  };
}

/** Usage rows of icons (`iconId`) or images (`imageId`); anything unreadable gives none. */
export function readUsageRows(answer: unknown, kind: AssetKind): UsageRow[] {
  return recordsOf(answer).map((raw) => {
    const contents = recordsOf(raw.contents).map(readUsageContent);
    return {
      assetId: textOr(kind === 'icon' ? raw.iconId : raw.imageId),
      code: textOr(raw.code),
      usageCount: Math.max(count(raw.usageCount), contents.length),
      contents,
    };
  });
}

/** What a save answers: the saved asset (its fields, or under `icon` / `image`) and the file it replaced. */
export function readSavedAsset<T>(answer: unknown, kind: AssetKind, read: (raw: unknown) => T | null): { asset: T | null; replacedStoragePath: string } {
  const raw = isRecord(answer) ? answer : {};
  const nested = raw[kind];
  return { asset: read(isRecord(nested) ? nested : raw), replacedStoragePath: textOr(raw.replacedStoragePath) };
}

/** The storage path the purge answers. */
export const readPurgedPath = (answer: unknown): string => (isRecord(answer) ? textOr(answer.storagePath) : '');

// ---------------------------------------------------------------------------------------------
// The backend's refusals in the member's words; first match wins, `{rest}` is what follows the
// first ":". Anything else reads as the editorial functions' refusals do.

type Say = (rest: string) => string;
const SHARED_ASSET_FAILURES: Record<AssetKind, ReadonlyArray<[string, Say]>> = {
  icon: [
    ['stale shared icon version', () => 'Cette icône a été modifiée ailleurs. Recharge la page avant de recommencer.'],
    ['shared icon code already exists', () => 'Ce code est déjà utilisé par une autre icône.'],
    ['shared icon code is immutable', () => 'Le code technique d’une icône publiée ne peut plus être modifié.'],
    ['shared icon is used by published content:', (rest) => `Cette icône est encore utilisée par un document publié (${rest}). Retire-la du document avant de l’archiver.`],
    ['shared icon is used by content:', (rest) => `Cette icône est encore référencée par un document (${rest}). Supprime d’abord cette dépendance.`],
    ['shared icon not found', () => 'Cette icône n’existe plus.'],
    ['shared icon must be archived', () => 'Archive d’abord cette icône avant de la supprimer définitivement.'],
  ],
  image: [
    ['stale shared image version', () => 'Cette image a été modifiée ailleurs. Recharge la page avant de recommencer.'],
    ['shared image code already exists', () => 'Ce code est déjà utilisé par une autre image.'],
    ['shared image code is immutable', () => 'Le code technique d’une image publiée ne peut plus être modifié.'],
    ['shared image is used by published content', () => 'Cette image est utilisée par un document publié. Retire-la du document avant de l’archiver.'],
    ['shared image is used by content', () => 'Cette image est encore référencée par un document. Retire-la du document avant de la supprimer.'],
    ['shared image not found', () => 'Cette image n’existe plus.'],
    ['shared image must be archived', () => 'Archive d’abord cette image avant de la supprimer définitivement.'],
  ],
};

export function sharedAssetFailureMessage(kind: AssetKind, message: string): string {
  for (const [needle, say] of SHARED_ASSET_FAILURES[kind]) {
    if (!message.includes(needle)) continue;
    const colon = message.indexOf(':');
    return say(colon < 0 ? '' : message.slice(colon + 1).trim());
  }
  return editorialFailureMessage(message);
}

// ---------------------------------------------------------------------------------------------
// The service.

export const sharedIconPath = (userId: string, iconId: string, fileId: string) => `shared-icons/${userId}/${iconId}/${fileId}.png`;
export const sharedImagePath = (userId: string, imageId: string, fileId: string, extension: string) => `shared-images/${userId}/${imageId}/${fileId}.${extension}`;

/** A file the member chose (or the page made from it), checked, with its pixel size. */
export interface NewAssetFile {
  body: Blob;
  mimeType: string;
  /** The storage path's extension: png, jpg or webp. */
  extension: string;
  width: number;
  height: number;
}

export type StoredAssetFile = Pick<SharedAssetFile, 'storagePath' | 'mimeType' | 'sha256' | 'byteSize' | 'width' | 'height'>;

interface AssetToSave {
  id: string;
  /** Null for a new asset. */
  expectedVersion: number | null;
  /** Null keeps the current file. */
  file: NewAssetFile | null;
  /** The file the asset has now; null for a new asset. */
  current: StoredAssetFile | null;
}

export interface IconToSave extends AssetToSave, IconFieldsToSave {}
export interface ImageToSave extends AssetToSave, ImageFieldsToSave {}

export interface AssetDashboard<T> {
  assets: T[];
  usage: UsageRow[];
}

export interface SharedAssetsAdministration {
  capabilities(): Promise<EditorialCapabilities>;
  /** Every icon, its file signed, and the usage rows, loaded together. */
  iconDashboard(): Promise<AssetDashboard<SharedIcon>>;
  imageDashboard(): Promise<AssetDashboard<SharedImage>>;
  /** Uploads the new file, saves, removes the replaced file; answers the saved icon, its file signed. */
  saveIcon(icon: IconToSave): Promise<SharedIcon>;
  saveImage(image: ImageToSave): Promise<SharedImage>;
  archive(kind: AssetKind, id: string, expectedVersion: number): Promise<void>;
  /** Answers the clean-up warning when the file could not be removed, else ''. */
  purge(kind: AssetKind, id: string, expectedVersion: number): Promise<string>;
  /** The bytes of an asset's stored file. */
  download(asset: Pick<SharedAssetFile, 'storagePath'>): Promise<Uint8Array>;
}

export interface SharedAssetsDependencies {
  client: () => BackendClient | null;
  /** The administration gate; it fails with the reason administration is closed. */
  requireAdmin: () => Promise<unknown>;
  /** The bucket's files; absent, the backend client's own storage. */
  storage?: (backend: BackendClient) => EditorialStorage;
  /** Signs several paths at once; absent, through the backend client. */
  signUrls?: (backend: BackendClient) => ReturnType<typeof urlSigner>;
  fetch?: typeof fetch;
  randomUuid?: () => string;
}

const PARAMETER: Record<AssetKind, string> = { icon: 'p_icon_id', image: 'p_image_id' };

export function createSharedAssetsAdministration(deps: SharedAssetsDependencies): SharedAssetsAdministration {
  const uuid = deps.randomUuid ?? (() => crypto.randomUUID());
  const doFetch = (url: string) => (deps.fetch ?? globalThis.fetch)(url);

  async function open(): Promise<{ backend: BackendClient; userId: string; storage: EditorialStorage }> {
    const backend = deps.client();
    if (!backend) throw new Error(NOT_CONFIGURED);
    const userId = (await backend.auth.getSession()).data.session?.user.id;
    if (!userId) throw new Error(EDITORIAL_MESSAGES.signedOut);
    await deps.requireAdmin();
    return { backend, userId, storage: (deps.storage ?? ((client) => clientStorage(client, SHARED_ASSET_CACHE_SECONDS)))(backend) };
  }

  async function call(kind: AssetKind, backend: BackendClient, name: string, params: Record<string, unknown> = {}): Promise<unknown> {
    try {
      return await rpc(backend, name, params);
    } catch (error) {
      throw new Error(sharedAssetFailureMessage(kind, error instanceof Error ? error.message : String(error)), { cause: error });
    }
  }

  async function dashboard<T extends SharedAssetFile>(kind: AssetKind, read: (raw: unknown) => T | null): Promise<AssetDashboard<T>> {
    const { backend } = await open();
    const [list, usage] = await Promise.all([
      call(kind, backend, kind === 'icon' ? 'get_shared_icon_dashboard' : 'get_shared_image_dashboard'),
      call(kind, backend, kind === 'icon' ? 'get_shared_icon_usage_dashboard' : 'get_shared_image_usage_dashboard'),
    ]);
    const sign = (deps.signUrls ?? urlSigner)(backend);
    return { assets: await withAccessUrls({ signUrls: sign }, readAssetList(list, read)), usage: readUsageRows(usage, kind) };
  }

  /**
   * The save of either kind: the new file uploaded under a fresh path, the function called, then the
   * replaced file removed and the saved asset read back with its file signed; a failure removes the
   * file this attempt uploaded.
   */
  async function save<T extends SharedAssetFile>(
    kind: AssetKind,
    asset: AssetToSave,
    fields: Record<string, unknown>,
    read: (raw: unknown) => T | null,
  ): Promise<T> {
    if (!asset.file && !asset.current) throw new Error(kind === 'icon' ? RULE_MESSAGES.iconNoFile : RULE_MESSAGES.imageNoFile);
    const { backend, userId, storage } = await open();
    let uploaded = '';
    try {
      let file = asset.current as StoredAssetFile;
      if (asset.file) {
        const { body, mimeType, extension, width, height } = asset.file;
        const path = kind === 'icon' ? sharedIconPath(userId, asset.id, uuid()) : sharedImagePath(userId, asset.id, uuid(), extension);
        const sha256 = await sha256OfBlob(body);
        await storage.upload(path, body, mimeType, () => undefined);
        uploaded = path;
        file = { storagePath: path, mimeType, sha256, byteSize: body.size, width, height };
      }
      const answer = await call(kind, backend, kind === 'icon' ? 'save_shared_icon_v2' : 'save_shared_image', {
        [PARAMETER[kind]]: asset.id,
        p_expected_version: asset.expectedVersion,
        ...fields,
        p_storage_path: file.storagePath,
        p_mime_type: file.mimeType,
        p_sha256: file.sha256,
        p_byte_size: file.byteSize,
        p_width: file.width,
        p_height: file.height,
      });
      uploaded = '';
      const saved = readSavedAsset(answer, kind, read);
      const replaced = saved.replacedStoragePath;
      // Saved: a file left behind costs space, not correctness.
      if (replaced && replaced !== file.storagePath) await storage.remove([replaced]).catch(() => undefined);
      if (!saved.asset) throw new Error(READ_BACK_FAILED[kind]);
      const accessUrl = await storage.signedUrl(saved.asset.storagePath, SHARED_ASSET_URL_SECONDS).catch(() => '');
      if (!accessUrl) throw new Error(READ_BACK_FAILED[kind]);
      return { ...saved.asset, accessUrl };
    } catch (failure) {
      if (uploaded) await storage.remove([uploaded]).catch(() => undefined);
      throw failure;
    }
  }

  return {
    capabilities: async () => {
      const { backend } = await open();
      return readEditorialCapabilities(await call('icon', backend, 'get_my_editorial_capabilities'));
    },
    iconDashboard: () => dashboard('icon', readSharedIcon),
    imageDashboard: () => dashboard('image', readSharedImage),
    saveIcon: (icon) =>
      save(
        'icon',
        icon,
        {
          p_code: icon.code,
          p_category_code: icon.categoryCode,
          p_category_translations: icon.categoryTranslations,
          p_keywords: icon.keywords,
          p_aliases: icon.aliases,
          p_decorative: icon.decorative,
          p_translations: icon.translations,
        },
        readSharedIcon,
      ),
    saveImage: (image) =>
      save(
        'image',
        image,
        {
          p_code: image.code,
          p_kind: image.kind,
          p_category: image.category,
          p_tags: image.tags,
          p_decorative: image.decorative,
          p_translations: image.translations,
        },
        readSharedImage,
      ),
    archive: async (kind, id, expectedVersion) => {
      const { backend } = await open();
      await call(kind, backend, kind === 'icon' ? 'archive_shared_icon' : 'archive_shared_image', { [PARAMETER[kind]]: id, p_expected_version: expectedVersion });
    },
    purge: async (kind, id, expectedVersion) => {
      const { backend, storage } = await open();
      const answer = await call(kind, backend, kind === 'icon' ? 'purge_archived_shared_icon' : 'purge_archived_shared_image', {
        [PARAMETER[kind]]: id,
        p_expected_version: expectedVersion,
      });
      const path = readPurgedPath(answer);
      if (!path) return '';
      try {
        await storage.remove([path]);
        return '';
      } catch (failure) {
        return ASSET_TEXTS[kind].cleanupFailed(failure instanceof Error ? failure.message : String(failure));
      }
    },
    download: async (asset) => {
      const { storage } = await open();
      const response = await doFetch(await storage.signedUrl(asset.storagePath, SHARED_ASSET_URL_SECONDS));
      if (!response.ok) throw new Error(EDITORIAL_MESSAGES.unavailable(response.status));
      return new Uint8Array(await response.arrayBuffer());
    },
  };
}
