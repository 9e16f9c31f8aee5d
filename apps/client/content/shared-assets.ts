// Shared icons and images: one drawing placed by code in every text that needs it. This module
// reads the backend's records into a clean form and attaches the signed address of each file;
// the reader resolves `data-vm-icon` / `data-vm-image` codes against these lists.

import { signInBatches, type CatalogueBackend } from './catalogue-build';
import { isRecord } from './json-values';

export const SHARED_ASSET_URL_SECONDS = 3_600;
export const ASSET_CODE = /^[a-z][a-z0-9-]{1,63}$/;

export interface IconTranslation {
  name: string;
  alt: string;
}

export interface ImageTranslation extends IconTranslation {
  caption: string;
}

export interface SharedAssetFile {
  id: string;
  code: string;
  status: 'published' | 'archived';
  version: number;
  decorative: boolean;
  storagePath: string;
  mimeType: string;
  sha256: string;
  byteSize: number;
  width: number;
  height: number;
  updatedAt: string;
  accessUrl?: string;
}

export interface SharedIcon extends SharedAssetFile {
  categoryCode: string;
  categoryTranslations: Record<string, string>;
  category: string;
  keywords: Record<string, string[]>;
  aliases: string[];
  tags: string[];
  translations: Record<string, IconTranslation>;
}

export type SharedImageKind = 'illustration' | 'diagram' | 'photo' | 'ornament';

export interface SharedImage extends SharedAssetFile {
  kind: SharedImageKind;
  category: string;
  tags: string[];
  translations: Record<string, ImageTranslation>;
}

const DEFAULT_ICON_CATEGORY = 'ritual-offerings';
const DEFAULT_ICON_CATEGORY_NAMES: Record<string, string> = { fr: 'Offrandes rituelles', en: 'Ritual offerings' };
const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/webp']);
const IMAGE_KINDS = new Set<SharedImageKind>(['illustration', 'diagram', 'photo', 'ornament']);

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const count = (value: unknown): number => (typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0);

/** "pt_BR" → "pt-br": trimmed, lower-cased, the first "_" becomes "-". */
export function languageKey(key: string): string {
  return key.trim().toLowerCase().replace('_', '-');
}

/** The code form of a free text: no accents, lower case, runs of other characters as "-", at most 64. */
export function normaliseAssetCode(value: string): string {
  return value
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 64);
}

const folded = (value: string) => value.normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLocaleLowerCase('fr');

function distinctTexts(value: unknown, limit: number): string[] {
  const kept: string[] = [];
  const seen = new Set<string>();
  for (const entry of Array.isArray(value) ? value : []) {
    const item = text(entry);
    if (!item || seen.has(folded(item))) continue;
    seen.add(folded(item));
    kept.push(item);
    if (kept.length === limit) break;
  }
  return kept;
}

function byLanguage<T>(value: unknown, read: (entry: unknown) => T | null): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isRecord(value)) return out;
  for (const [key, entry] of Object.entries(value)) {
    const language = languageKey(key);
    const read_ = read(entry);
    if (language && read_ !== null) out[language] = read_;
  }
  return out;
}

function fileFields(raw: Record<string, unknown>): SharedAssetFile | null {
  const id = text(raw.id);
  const code = text(raw.code);
  const storagePath = text(raw.storagePath);
  if (!id || !ASSET_CODE.test(code) || !storagePath) return null;
  const version = typeof raw.version === 'number' && Number.isInteger(raw.version) && raw.version >= 1 ? raw.version : 1;
  return {
    id,
    code,
    status: raw.status === 'archived' ? 'archived' : 'published',
    version,
    decorative: raw.decorative === true,
    storagePath,
    mimeType: 'image/png',
    sha256: text(raw.sha256).toLowerCase(),
    byteSize: count(raw.byteSize),
    width: count(raw.width),
    height: count(raw.height),
    updatedAt: text(raw.updatedAt),
  };
}

export function readSharedIcon(raw: unknown): SharedIcon | null {
  if (!isRecord(raw)) return null;
  const file = fileFields(raw);
  if (!file) return null;
  const ownCategory = text(raw.categoryCode);
  const derived = normaliseAssetCode(text(raw.category));
  const categoryCode = ASSET_CODE.test(ownCategory) ? ownCategory : ASSET_CODE.test(derived) ? derived : DEFAULT_ICON_CATEGORY;
  const categoryTranslations = {
    ...(categoryCode === DEFAULT_ICON_CATEGORY ? DEFAULT_ICON_CATEGORY_NAMES : {}),
    ...byLanguage(raw.categoryTranslations, (entry) => text(entry) || null),
  };
  const keywords: Record<string, string[]> = { fr: [], en: [], ...byLanguage(raw.keywords, (entry) => distinctTexts(entry, 32)) };
  const aliases = distinctTexts(raw.aliases, 32);
  const fromWords = distinctTexts([...Object.values(keywords).flat(), ...aliases], 96);
  return {
    ...file,
    categoryCode,
    categoryTranslations,
    category: categoryTranslations.fr ?? (text(raw.category) || categoryCode),
    keywords,
    aliases,
    tags: fromWords.length > 0 ? fromWords : distinctTexts(raw.tags, 96),
    translations: byLanguage(raw.translations, (entry) => {
      if (!isRecord(entry)) return null;
      const name = text(entry.name);
      const alt = text(entry.alt);
      return name || alt ? { name, alt } : null;
    }),
  };
}

export function readSharedImage(raw: unknown): SharedImage | null {
  if (!isRecord(raw)) return null;
  const file = fileFields(raw);
  if (!file) return null;
  const mimeType = text(raw.mimeType).toLowerCase();
  const kind = text(raw.kind) as SharedImageKind;
  return {
    ...file,
    mimeType: IMAGE_TYPES.has(mimeType) ? mimeType : 'image/png',
    kind: IMAGE_KINDS.has(kind) ? kind : 'illustration',
    category: text(raw.category),
    tags: distinctTexts(raw.tags, 24),
    translations: byLanguage(raw.translations, (entry) => {
      if (!isRecord(entry)) return null;
      const name = text(entry.name);
      const alt = text(entry.alt);
      const caption = text(entry.caption);
      return name || alt || caption ? { name, alt, caption } : null;
    }),
  };
}

export interface SharedAssetBackend extends Pick<CatalogueBackend, 'signUrls' | 'signedInAccountId'> {
  activeSharedIcons(): Promise<unknown>;
  activeSharedImages(): Promise<unknown>;
}

/** The assets, each with the signed address of its file when signing gave one. */
export async function withAccessUrls<T extends SharedAssetFile>(backend: Pick<CatalogueBackend, 'signUrls'>, assets: T[]): Promise<T[]> {
  const signed = await signInBatches(
    backend,
    assets.map((asset) => asset.storagePath),
    SHARED_ASSET_URL_SECONDS,
  );
  return assets.map((asset) => {
    const accessUrl = signed.get(asset.storagePath);
    return accessUrl ? { ...asset, accessUrl } : asset;
  });
}

/** The readable assets of a backend list; an answer that is no list is refused. */
export function readAssetList<T>(raw: unknown, read: (entry: unknown) => T | null): T[] {
  if (!Array.isArray(raw)) throw new Error('Réponse serveur invalide.');
  return raw.map(read).filter((asset): asset is T => asset !== null);
}

/** The published icons, with their files signed; none when nobody is signed in. */
export async function loadActiveSharedIcons(backend: SharedAssetBackend | null): Promise<SharedIcon[]> {
  if (!backend || backend.signedInAccountId() === null) return [];
  return withAccessUrls(backend, readAssetList(await backend.activeSharedIcons(), readSharedIcon));
}

/** The published images, with their files signed; none when nobody is signed in. */
export async function loadActiveSharedImages(backend: SharedAssetBackend | null): Promise<SharedImage[]> {
  if (!backend || backend.signedInAccountId() === null) return [];
  return withAccessUrls(backend, readAssetList(await backend.activeSharedImages(), readSharedImage));
}
