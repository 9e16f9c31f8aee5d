// The manifest of a portable package (`manifest.json` at the root of a `.vome` or `.meline` archive):
// its shape, its validation with the messages the editorial page shows, and the package key under
// which a content that came from a package is known. Pure functions over plain data.

import { OFFLINE_POLICIES, UPDATE_IMPORTANCES, type OfflinePolicy, type UpdateImportance } from './catalogue';
import { ASSET_CODE } from './shared-assets';
import { validation, type Validation } from './validation';
import { isRecord, shallowText } from './json-values';

export const VOME_SCHEMA = 'vorameline.vome';
export const MELINE_SCHEMA = 'vorameline.meline';
export const PORTABLE_MANIFEST_VERSION = 1;
export const VOME_MIME_TYPE = 'application/vnd.vorameline.vome+zip';
export const MANIFEST_PATH = 'manifest.json';

export type PortableSchema = typeof VOME_SCHEMA | typeof MELINE_SCHEMA;
export type ResourceKind = 'structured_text' | 'html' | 'transcript' | 'image' | 'pdf' | 'audio' | 'video';
export const RESOURCE_KINDS: readonly ResourceKind[] = ['structured_text', 'html', 'transcript', 'image', 'pdf', 'audio', 'video'];

export interface LocalLocation {
  type: 'local';
  path: string;
  sha256?: string;
  byteSize?: number;
  mimeType?: string;
}

export interface ExternalLocation {
  type: 'external';
  url: string;
}

export interface ResourceDescriptor {
  id: string;
  kind: ResourceKind;
  role: string;
  title: string;
  offlinePolicy?: OfflinePolicy;
  location: LocalLocation | ExternalLocation;
}

export interface PortableManifest {
  schema: PortableSchema;
  version: typeof PORTABLE_MANIFEST_VERSION;
  item: {
    id?: string;
    title: string;
    description: string;
    version: number;
    offlinePolicy: OfflinePolicy;
    category: { id: string; label: string };
  };
  release: { kind: UpdateImportance; note: string | null };
  dependencies?: { sharedIcons?: string[]; sharedImages?: string[] };
  primaryResourceId: string;
  resources: ResourceDescriptor[];
}

export const PORTABLE_IDENTIFIER = /^[a-z0-9]+(?:[._-][a-z0-9]+)*$/;
export const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
export const CATEGORY_ID = /^[a-z0-9]+(?:[_-][a-z0-9]+)*$/;
const SHA256 = /^[0-9a-f]{64}$/;

const isFilled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';
const isPortableId = (value: unknown): value is string => typeof value === 'string' && PORTABLE_IDENTIFIER.test(value);

/** A path inside the archive that cannot climb out of it nor name a drive or the root. */
export function isSafeLocalPath(path: unknown): path is string {
  if (!isFilled(path)) return false;
  const slashed = path.replace(/\\/g, '/');
  return !slashed.startsWith('/') && !slashed.includes('../') && !slashed.includes('/..') && !/^[a-z]:/i.test(slashed);
}

/** The path a manifest names, as it is looked up in the archive. */
export function normaliseLocalPath(path: string): string {
  return path.replace(/\\/g, '/').replace(/^\.\//, '');
}

function isHttpUrl(value: unknown): boolean {
  if (typeof value !== 'string') return false;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

interface ManifestRules {
  label: string;
  schemas: readonly string[];
  /** Whether shared dependencies and `html` resources are allowed, given the manifest's schema. */
  vomeOnly: (schema: unknown) => boolean;
}

function checkCodes(value: unknown, notList: string, invalid: (code: string) => string, repeated: (code: string) => string, errors: string[]): void {
  if (value === undefined) return;
  if (!Array.isArray(value)) {
    errors.push(notList);
    return;
  }
  const seen = new Set<string>();
  for (const code of value) {
    if (typeof code !== 'string' || !ASSET_CODE.test(code)) {
      errors.push(invalid(shallowText(code)));
    } else if (seen.has(code)) {
      errors.push(repeated(code));
    } else {
      seen.add(code);
    }
  }
}

function checkLocation(location: Record<string, unknown>, n: number, errors: string[]): void {
  if (location.type === 'local') {
    if (!isSafeLocalPath(location.path)) errors.push(`Ressource ${n} : chemin local invalide.`);
    if (location.sha256 !== undefined && (typeof location.sha256 !== 'string' || !SHA256.test(location.sha256))) {
      errors.push(`Ressource ${n} : empreinte SHA-256 invalide.`);
    }
    if (location.byteSize !== undefined && !(Number.isSafeInteger(location.byteSize) && (location.byteSize as number) >= 0)) {
      errors.push(`Ressource ${n} : taille invalide.`);
    }
  } else if (location.type === 'external') {
    if (!isHttpUrl(location.url)) errors.push(`Ressource ${n} : URL externe invalide.`);
  } else {
    errors.push(`Ressource ${n} : type d’emplacement inconnu.`);
  }
}

function validateWith(value: unknown, rules: ManifestRules): Validation {
  const { label } = rules;
  if (!isRecord(value)) return validation([`Le manifeste ${label} doit être un objet.`]);
  const errors: string[] = [];
  if (!rules.schemas.includes(value.schema as string)) errors.push(`Schéma ${label} inconnu.`);
  if (value.version !== PORTABLE_MANIFEST_VERSION) errors.push(`Version ${label} inconnue.`);
  const vomeOnly = rules.vomeOnly(value.schema);

  const item = value.item;
  if (!isRecord(item)) {
    errors.push('Les métadonnées de l’élément sont absentes.');
  } else {
    if (item.id !== undefined && !(typeof item.id === 'string' && (UUID.test(item.id) || PORTABLE_IDENTIFIER.test(item.id)))) {
      errors.push('L’identifiant de l’élément doit être un UUID ou un identifiant portable en minuscules.');
    }
    if (!isFilled(item.title)) errors.push('Le titre est obligatoire.');
    if (typeof item.description !== 'string') errors.push('La description doit être du texte.');
    if (!(Number.isSafeInteger(item.version) && (item.version as number) >= 1)) errors.push('Le numéro de version doit être positif.');
    if (!OFFLINE_POLICIES.includes(item.offlinePolicy as OfflinePolicy)) errors.push('Politique hors connexion inconnue.');
    const category = item.category;
    if (!isRecord(category) || typeof category.id !== 'string' || !CATEGORY_ID.test(category.id) || !isFilled(category.label)) {
      errors.push('La catégorie est invalide.');
    }
  }

  const release = value.release;
  if (!isRecord(release) || !UPDATE_IMPORTANCES.includes(release.kind as UpdateImportance)) {
    errors.push('Le type de publication est invalide.');
  } else if (release.kind !== 'new' && !isFilled(release.note)) {
    errors.push('Une note est obligatoire pour une mise à jour.');
  }

  if (value.dependencies !== undefined) {
    const dependencies = value.dependencies;
    if (!vomeOnly) {
      errors.push('Les dépendances partagées sont réservées aux paquets .vome.');
    } else if (!isRecord(dependencies)) {
      errors.push('Les dépendances du paquet .vome doivent être un objet.');
    } else {
      for (const key of Object.keys(dependencies)) {
        if (key !== 'sharedIcons' && key !== 'sharedImages') errors.push(`Dépendance .vome inconnue : ${key}.`);
      }
      checkCodes(
        dependencies.sharedIcons,
        'La liste des icônes partagées doit être un tableau.',
        (code) => `Code d’icône partagée invalide : ${code}.`,
        (code) => `Icône partagée déclarée plusieurs fois : ${code}.`,
        errors,
      );
      checkCodes(
        dependencies.sharedImages,
        'La liste des images partagées doit être un tableau.',
        (code) => `Code d’image partagée invalide : ${code}.`,
        (code) => `Image partagée déclarée plusieurs fois : ${code}.`,
        errors,
      );
    }
  }

  if (!isFilled(value.primaryResourceId)) errors.push('La ressource principale est obligatoire.');

  const validIds = new Set<string>();
  if (!Array.isArray(value.resources) || value.resources.length === 0) {
    errors.push('Le paquet doit contenir au moins une ressource.');
  } else {
    const seen = new Set<string>();
    value.resources.forEach((resource: unknown, index) => {
      const n = index + 1;
      if (!isRecord(resource)) {
        errors.push(`Ressource ${n} invalide.`);
        return;
      }
      const before = errors.length;
      if (!isPortableId(resource.id)) errors.push(`Ressource ${n} : identifiant invalide.`);
      else if (seen.has(resource.id)) errors.push(`Ressource ${n} : identifiant dupliqué.`);
      else seen.add(resource.id);
      if (!RESOURCE_KINDS.includes(resource.kind as ResourceKind) || (resource.kind === 'html' && !vomeOnly)) {
        errors.push(`Ressource ${n} : format inconnu.`);
      }
      if (!isPortableId(resource.role)) errors.push(`Ressource ${n} : rôle invalide.`);
      if (!isFilled(resource.title)) errors.push(`Ressource ${n} : titre obligatoire.`);
      if (resource.offlinePolicy !== undefined && !OFFLINE_POLICIES.includes(resource.offlinePolicy as OfflinePolicy)) {
        errors.push(`Ressource ${n} : politique hors connexion invalide.`);
      }
      if (!isRecord(resource.location)) errors.push(`Ressource ${n} : emplacement absent.`);
      else checkLocation(resource.location, n, errors);
      // Only a descriptor without any fault can be the primary resource.
      if (errors.length === before && typeof resource.id === 'string') validIds.add(resource.id);
    });
  }

  if (isFilled(value.primaryResourceId) && !validIds.has(value.primaryResourceId)) {
    errors.push('La ressource principale n’existe pas dans le manifeste.');
  }
  return validation(errors);
}

/** A manifest the export may write: `.vome` only. */
export function validateVomeManifest(value: unknown): Validation {
  return validateWith(value, { label: '.vome', schemas: [VOME_SCHEMA], vomeOnly: () => true });
}

/** A manifest the import accepts: either schema, the `.vome` additions only under the `.vome` schema. */
export function validatePortableManifest(value: unknown): Validation {
  return validateWith(value, { label: 'portable', schemas: [MELINE_SCHEMA, VOME_SCHEMA], vomeOnly: (schema) => schema === VOME_SCHEMA });
}

/**
 * The fields of a valid manifest, copied: whatever else it carried, of any size or depth, is left
 * behind, so that what the import hands on holds only what was checked.
 */
export function manifestFields(manifest: PortableManifest): PortableManifest {
  const { item, release, dependencies } = manifest;
  const codes = (list: unknown): string[] | undefined => (Array.isArray(list) ? list.map(String) : undefined);
  const icons = codes(dependencies?.sharedIcons);
  const images = codes(dependencies?.sharedImages);
  return {
    schema: manifest.schema,
    version: manifest.version,
    item: {
      ...(typeof item.id === 'string' ? { id: item.id } : {}),
      title: item.title,
      description: item.description,
      version: item.version,
      offlinePolicy: item.offlinePolicy,
      category: { id: item.category.id, label: item.category.label },
    },
    release: { kind: release.kind, note: typeof release.note === 'string' ? release.note : null },
    ...(dependencies === undefined ? {} : { dependencies: { ...(icons ? { sharedIcons: icons } : {}), ...(images ? { sharedImages: images } : {}) } }),
    primaryResourceId: manifest.primaryResourceId,
    resources: manifest.resources.map(descriptorFields),
  };
}

function descriptorFields(descriptor: ResourceDescriptor): ResourceDescriptor {
  const { location } = descriptor;
  return {
    id: descriptor.id,
    kind: descriptor.kind,
    role: descriptor.role,
    title: descriptor.title,
    ...(descriptor.offlinePolicy === undefined ? {} : { offlinePolicy: descriptor.offlinePolicy }),
    location:
      location.type === 'external'
        ? { type: 'external', url: location.url }
        : {
            type: 'local',
            path: location.path,
            ...(location.sha256 === undefined ? {} : { sha256: location.sha256 }),
            ...(location.byteSize === undefined ? {} : { byteSize: location.byteSize }),
            // The one field the checks leave open: kept only as the text it must be.
            ...(typeof location.mimeType === 'string' ? { mimeType: location.mimeType } : {}),
          },
  };
}

// ---------------------------------------------------------------------------------------------
// Package keys: `vome:<id>` / `meline:<id>`, the editorial source id of a content made from a package.

/** Folded to plain lower-case ASCII words joined by "-", "document" when nothing remains. */
export function fileSlug(text: string): string {
  const slug = text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLocaleLowerCase('fr')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug || 'document';
}

/** The package file's name without its extension nor a trailing version such as "-v1.2.0". */
export function packageFileSlug(filename: string): string {
  const last = filename.split(/[\\/]/).pop() ?? filename;
  const stem = last.replace(/\.(vome|meline|zip)$/i, '').replace(/[-_.]v?\d+(?:[.-]\d+){1,3}$/i, '');
  return fileSlug(stem);
}

const prefixOf = (manifest: Pick<PortableManifest, 'schema'>): string => (manifest.schema === MELINE_SCHEMA ? 'meline:' : 'vome:');

export function packageKey(manifest: Pick<PortableManifest, 'schema' | 'item'>, filename: string): string {
  const id = manifest.item.id;
  return prefixOf(manifest) + (id !== undefined && id !== '' ? id : packageFileSlug(filename));
}

/** The id a package key carries, or null for a key of another kind. */
export function packageIdOfKey(key: string | null | undefined): string | null {
  const match = /^(?:vome|meline):(.+)$/.exec(key ?? '');
  return match ? (match[1] as string) : null;
}

export type PackageComparison = 'match' | 'mismatch' | 'unknown';

/** Whether a package is the one a content came from: only two known, different ids are a mismatch. */
export function comparePackage(manifest: Pick<PortableManifest, 'item'>, key: string | null | undefined): PackageComparison {
  const declared = manifest.item.id;
  const current = packageIdOfKey(key);
  if (declared === undefined || declared === '' || current === null) return 'unknown';
  return declared === current ? 'match' : 'mismatch';
}

/** The item id an export writes: the key's own id when it is one a manifest accepts. */
export function exportItemId(key: string | null | undefined, fallback: string): string {
  const id = packageIdOfKey(key);
  return id !== null && (UUID.test(id) || PORTABLE_IDENTIFIER.test(id)) ? id : fallback;
}
