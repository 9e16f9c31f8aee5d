// The editorial drafts and publications as the backend answers them, the failure texts of its
// editorial functions in the member's words, and where a draft's files are stored. Pure functions.

import { isDownloadAllowed, readUpdateImportance, versionLabel, type UpdateImportance } from '../../content/catalogue';
import { isRecord, recordsOf as records, textOr as text } from '../../content/json-values';

export const EDITORIAL_BUCKET = 'vorameline-content-resources';

export type LocationType = 'storage' | 'external';

export interface EditorialResource {
  key: string;
  resourceId: string | null;
  kind: string;
  role: string;
  title: string;
  isPrimary: boolean;
  downloadAllowed: boolean;
  locationType: LocationType;
  storagePath: string | null;
  mimeType: string | null;
  sha256: string | null;
  byteSize: number;
  externalUrl: string | null;
}

interface EditorialFields {
  id: string;
  title: string;
  description: string;
  kind: string;
  categoryLabel: string;
  sourceContentId: string;
  downloadAllowed: boolean;
  updateNote: string;
  updateImportance: UpdateImportance;
  resources: EditorialResource[];
}

export interface EditorialDraft extends EditorialFields {
  /** Null until the draft's content is first published. */
  contentId: string | null;
  revision: number;
  updatedAt: string;
}

export interface PublicationVersion {
  versionNumber: number;
  versionLabel: string;
  updateNote: string;
  updateImportance: UpdateImportance;
  publishedAt: string;
}

export interface EditorialPublication extends EditorialFields {
  status: 'published' | 'archived';
  activeVersion: number;
  versionLabel: string;
  createdAt: string;
  publishedAt: string;
  /** Newest first. */
  versions: PublicationVersion[];
}

export interface EditorialDashboard {
  drafts: EditorialDraft[];
  publications: EditorialPublication[];
}

const optionalText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const integer = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isInteger(value) ? value : fallback);

export function readEditorialResource(raw: Record<string, unknown>): EditorialResource {
  return {
    key: text(raw.key),
    resourceId: optionalText(raw.resourceId),
    kind: optionalText(raw.kind) ?? 'structured_text',
    role: optionalText(raw.role) ?? 'attachment',
    title: text(raw.title),
    isPrimary: raw.isPrimary === true,
    downloadAllowed: isDownloadAllowed(raw.downloadAllowed, raw.offlinePolicy),
    locationType: raw.locationType === 'external' ? 'external' : 'storage',
    storagePath: optionalText(raw.storagePath),
    mimeType: optionalText(raw.mimeType),
    sha256: optionalText(raw.sha256),
    byteSize: typeof raw.byteSize === 'number' && Number.isFinite(raw.byteSize) ? raw.byteSize : 0,
    externalUrl: optionalText(raw.externalUrl),
  };
}

function readFields(raw: Record<string, unknown>): EditorialFields {
  const kind = text(raw.kind);
  return {
    id: text(raw.id),
    title: text(raw.title),
    description: text(raw.description),
    kind,
    categoryLabel: optionalText(raw.categoryLabel) ?? kind,
    sourceContentId: text(raw.sourceContentId),
    downloadAllowed: isDownloadAllowed(raw.downloadAllowed, raw.offlinePolicy),
    updateNote: text(raw.updateNote),
    updateImportance: readUpdateImportance(raw.updateImportance, raw.fixesContentErrors === true),
    resources: records(raw.resources).map(readEditorialResource),
  };
}

export function readDraft(raw: unknown): EditorialDraft {
  const record = isRecord(raw) ? raw : {};
  return {
    ...readFields(record),
    contentId: optionalText(record.contentId),
    revision: integer(record.revision, 0),
    updatedAt: text(record.updatedAt),
  };
}

export function readPublication(raw: unknown): EditorialPublication {
  const record = isRecord(raw) ? raw : {};
  const fields = readFields(record);
  const activeVersion = integer(record.activeVersion, 1);
  const label = versionLabel(record.versionLabel, activeVersion);
  const publishedAt = text(record.publishedAt);
  let versions: PublicationVersion[] = records(record.versions)
    .filter((version) => typeof version.versionNumber === 'number' && Number.isInteger(version.versionNumber) && version.versionNumber > 0)
    .map((version) => ({
      versionNumber: version.versionNumber as number,
      versionLabel: versionLabel(version.versionLabel, version.versionNumber),
      updateNote: text(version.updateNote),
      updateImportance: readUpdateImportance(version.updateImportance, version.fixesContentErrors === true),
      publishedAt: text(version.publishedAt),
    }))
    .sort((a, b) => b.versionNumber - a.versionNumber);
  if (versions.length === 0) {
    versions = [{ versionNumber: activeVersion, versionLabel: label, updateNote: fields.updateNote, updateImportance: fields.updateImportance, publishedAt }];
  }
  const oldest = versions[versions.length - 1]?.publishedAt ?? '';
  return {
    ...fields,
    sourceContentId: fields.sourceContentId || `server:${fields.id}`,
    status: record.status === 'archived' ? 'archived' : 'published',
    activeVersion,
    versionLabel: label,
    createdAt: optionalText(record.createdAt) ?? (oldest || publishedAt),
    publishedAt,
    versions,
  };
}

export function readEditorialDashboard(answer: unknown): EditorialDashboard {
  const raw = isRecord(answer) ? answer : {};
  return { drafts: records(raw.drafts).map(readDraft), publications: records(raw.publications).map(readPublication) };
}

export interface SavedDraft {
  draft: EditorialDraft;
  /** The files the server says nothing uses any more; null when it does not say. */
  removableStoragePaths: string[] | null;
}

const paths = (value: unknown): string[] => (Array.isArray(value) ? value.filter((path): path is string => typeof path === 'string' && path !== '') : []);

export function readSavedDraft(answer: unknown): SavedDraft {
  const raw = isRecord(answer) ? answer : {};
  return { draft: readDraft(raw), removableStoragePaths: Array.isArray(raw.removableStoragePaths) ? paths(raw.removableStoragePaths) : null };
}

export function readStoragePaths(answer: unknown): string[] {
  return paths(isRecord(answer) ? answer.storagePaths : undefined);
}

export interface PublishedVersion {
  contentId: string;
  versionNumber: number;
  versionLabel: string;
}

export function readPublishedVersion(answer: unknown): PublishedVersion {
  const raw = isRecord(answer) ? answer : {};
  const versionNumber = integer(raw.versionNumber, 1);
  return { contentId: text(raw.contentId), versionNumber, versionLabel: versionLabel(raw.versionLabel, versionNumber) };
}

// ---------------------------------------------------------------------------------------------
// The backend's refusals, first match wins; `{rest}` is what follows the first ":".

const UPDATE_REQUIRED = 'Une mise à jour d’Zodozi Quillore est nécessaire pour cette opération.';
const EDITORIAL_FAILURES: ReadonlyArray<[string, (rest: string) => string]> = [
  ['stale editorial draft revision', () => 'Ce document a été modifié depuis son ouverture. Rechargez la version actuelle avant d’enregistrer.'],
  ['client update required', () => UPDATE_REQUIRED],
  ['legacy client without version header', () => UPDATE_REQUIRED],
  ['unsupported format version', () => 'Ce contenu nécessite une version plus récente d’Zodozi Quillore.'],
  ['editorial role required', () => 'Ton compte ne possède pas le rôle requis pour cette action.'],
  ['editorial resource reference is not allowed', () => 'Une ressource associée à cette préparation n’est pas accessible.'],
  ['exactly one primary resource', () => 'Choisis exactement une ressource principale.'],
  ['invalid editorial release', () => 'Le niveau de publication ne correspond pas à cette opération.'],
  ['invalid content category', () => 'La catégorie est invalide. Utilise un identifiant simple et un libellé non vide.'],
  ['editorial draft not found', () => 'Cette préparation n’existe plus. Recharge la page.'],
  ['content must be archived before permanent deletion', () => 'Archive ce document avant de le supprimer définitivement.'],
  ['stale active content version', () => 'Le document a été modifié ailleurs. Recharge la page avant de recommencer.'],
  ['content not found', () => 'Ce document n’existe plus. Recharge la page.'],
  ['stale official practice version', () => 'Cette pratique a été modifiée ailleurs. Recharge la page avant de recommencer.'],
  ['official practice update note is required', () => 'Décris brièvement la mise à jour de cette pratique.'],
  ['official practice contains unavailable content', () => 'Cette pratique contient un document archivé ou indisponible.'],
  ['archived official practice cannot be modified', () => 'Cette pratique est archivée et ne peut plus être modifiée.'],
  ['official practice must be archived before permanent deletion', () => 'Archive cette pratique avant de la supprimer définitivement.'],
  ['official practice not found', () => 'Cette pratique n’existe plus. Recharge la page.'],
  ['content is used by official practice:', (rest) => `Ce document appartient encore à une pratique officielle (${rest}). Retire-le de la pratique avant de le supprimer.`],
  ['shared icon dependency unavailable:', (rest) => `Une icône requise est absente ou archivée (${rest}). Corrige les dépendances avant de publier.`],
  ['invalid shared icon dependency', () => 'Une dépendance d’icône possède un code invalide.'],
  ['shared image dependency unavailable:', (rest) => `Une image requise est absente ou archivée (${rest}). Corrige les dépendances avant de publier.`],
  ['invalid shared image dependency', () => 'Une dépendance d’image possède un code invalide.'],
];

/** An editorial function's failure text in the member's words; any other text is shown as it is. */
export function editorialFailureMessage(message: string): string {
  for (const [needle, say] of EDITORIAL_FAILURES) {
    if (!message.includes(needle)) continue;
    const colon = message.indexOf(':');
    return say(colon < 0 ? '' : message.slice(colon + 1).trim());
  }
  return message;
}

// ---------------------------------------------------------------------------------------------
// Draft files in the bucket.

/** Where the files of a member's drafts live; nothing outside it is ever removed after a save. */
export const draftPrefix = (userId: string): string => `drafts/${userId}/`;

/**
 * The extension of a draft file: `json` for a document; else the file name's own when it is 1 to 8
 * lower-case letters or digits; else from the MIME type.
 */
export function draftFileExtension(source: { document: true } | { name: string; mimeType: string }): string {
  if ('document' in source) return 'json';
  const dot = source.name.lastIndexOf('.');
  const own = dot >= 0 ? source.name.slice(dot + 1) : '';
  if (/^[a-z0-9]{1,8}$/.test(own)) return own;
  if (source.mimeType === 'application/pdf') return 'pdf';
  const media = /^(audio|video|image)\/(.+)$/.exec(source.mimeType);
  return media ? (media[2] as string) : 'bin';
}

export function draftStoragePath(userId: string, draftId: string, resourceKey: string, fileId: string, extension: string): string {
  return `${draftPrefix(userId)}${draftId}/${resourceKey}/${fileId}.${extension}`;
}

/**
 * The files to remove once a draft is saved: those the server lists when it gives a list, else the
 * previous draft's files that the saved draft no longer uses; in both cases only the member's own
 * draft files.
 */
export function obsoleteDraftFiles(
  userId: string,
  previous: readonly Pick<EditorialResource, 'storagePath'>[],
  saved: readonly Pick<EditorialResource, 'storagePath'>[],
  serverList: readonly string[] | null,
): string[] {
  const prefix = draftPrefix(userId);
  const kept = new Set(saved.map((resource) => resource.storagePath));
  const candidates = serverList ?? previous.map((resource) => resource.storagePath ?? '');
  return [...new Set(candidates.filter((path) => path.startsWith(prefix) && !kept.has(path)))];
}

/** The warning of a purge whose files could not all be removed. */
export function purgeCleanupWarning(count: number, message: string): string {
  return `Le document a été supprimé, mais le nettoyage de ${count} ${count > 1 ? 'fichiers techniques' : 'fichier technique'} dans Storage a échoué : ${message}`;
}
